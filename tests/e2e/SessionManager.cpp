// A desktop session manager reduced to what the end-to-end tests need: it speaks XSMP (libSM over ICE)
// to one client and sends the session's messages when its standard input says so.
//
// It prints, one line each:
//   listening ADDRESS           the value for the client's SESSION_MANAGER (local connections only)
//   registered                  the client has joined the session
//   save-yourself-done SUCCESS  the client has answered a save request (SUCCESS is 1 or 0)
//   interact-done CANCEL        the client ended an interaction (CANCEL 1: it asks to cancel the logout)
//   closed                      the client has left the session
// and obeys these lines:
//   checkpoint   save request, the session goes on (SaveYourself: both, no shutdown, any interaction)
//   logout       save request before the end of the session (the same, with shutdown)
//   cancel       the logout has been cancelled (ShutdownCancelled)
//   die          the session ends (Die)
// The end of its input ends it.

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

SmsConn client = nullptr;
IceConn clientIce = nullptr;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The stub answers on this machine's local socket only.
Bool localOnly(char* hostName) {
    return hostName && std::strncmp(hostName, "local/", 6) == 0;
}

// The default handler ends the process when a client goes away; here that is just the end of the client.
void ignoreIoError(IceConn) {}

Status registerClient(SmsConn connection, SmPointer, char* previousId) {
    std::free(previousId);
    char* id = SmsGenerateClientID(connection);
    const Status status = SmsRegisterClientReply(connection, id);
    std::free(id);
    say("registered");
    return status;
}

void interactRequest(SmsConn connection, SmPointer, int) {
    SmsInteract(connection);
}

void interactDone(SmsConn, SmPointer, Bool cancelShutdown) {
    say(std::string("interact-done ") + (cancelShutdown ? "1" : "0"));
}

void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void saveYourselfPhase2Request(SmsConn connection, SmPointer) {
    SmsSaveYourselfPhase2(connection);
}

bool shuttingDown = false;

void saveYourselfDone(SmsConn connection, SmPointer, Bool success) {
    say(std::string("save-yourself-done ") + (success ? "1" : "0"));
    // A checkpoint is complete once every client has saved.
    if (!shuttingDown)
        SmsSaveComplete(connection);
}

void closeConnection(SmsConn connection, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(connection);
    SmsCleanUp(connection);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    client = nullptr;
    clientIce = nullptr;
    say("closed");
}

void setProperties(SmsConn, SmPointer, int count, SmProp** properties) {
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn connection, SmPointer) {
    SmsReturnProperties(connection, 0, nullptr);
}

Status newClient(SmsConn connection, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    client = connection;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    return 1;
}

void obey(const std::string& command) {
    if (!client) {
        say("no-client " + command);
        return;
    }
    if (command == "checkpoint") {
        shuttingDown = false;
        SmsSaveYourself(client, SmSaveBoth, False, SmInteractStyleAny, False);
    } else if (command == "logout") {
        shuttingDown = true;
        SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleAny, False);
    } else if (command == "cancel") {
        shuttingDown = false;
        SmsShutdownCancelled(client);
    } else if (command == "die") {
        SmsDie(client);
    } else {
        say("unknown-command " + command);
        return;
    }
    IceFlush(clientIce);
}

} // namespace

int main() {
    char error[256] = "";
    if (!SmsInitialize("zorvo-e2e", "1.0", newClient, nullptr, localOnly, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    IceSetIOErrorHandler(ignoreIoError);
    int listenerCount = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&listenerCount, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    std::string address;
    for (int i = 0; i < listenerCount; ++i) {
        IceSetHostBasedAuthProc(listeners[i], localOnly);
        char* id = IceGetListenConnectionString(listeners[i]);
        if (std::strncmp(id, "local/", 6) == 0 && address.empty())
            address = id;
        std::free(id);
    }
    if (address.empty()) {
        std::fprintf(stderr, "no local listening socket\n");
        return 1;
    }
    say("listening " + address);

    std::string line;
    for (;;) {
        std::vector<pollfd> watched{{STDIN_FILENO, POLLIN, 0}};
        for (int i = 0; i < listenerCount; ++i)
            watched.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        if (clientIce)
            watched.push_back({IceConnectionNumber(clientIce), POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0)
            continue;

        if (watched[0].revents) {
            char byte = 0;
            if (read(STDIN_FILENO, &byte, 1) != 1)
                break;
            if (byte == '\n') {
                obey(line);
                line.clear();
            } else {
                line += byte;
            }
        }
        for (int i = 0; i < listenerCount; ++i) {
            if (!(watched[1 + i].revents & POLLIN))
                continue;
            IceAcceptStatus status;
            IceConn ice = IceAcceptConnection(listeners[i], &status);
            if (!ice)
                continue;
            // The connection's setup runs to its end here; this stub has nothing else to do meanwhile.
            IceConnectStatus connectStatus;
            while ((connectStatus = IceConnectionStatus(ice)) == IceConnectPending) {
                if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError)
                    break;
            }
            if (connectStatus != IceConnectAccepted) {
                IceSetShutdownNegotiation(ice, False);
                IceCloseConnection(ice);
                continue;
            }
            clientIce = ice;
        }
        if (clientIce && watched.back().fd == IceConnectionNumber(clientIce) && watched.back().revents) {
            if (IceProcessMessages(clientIce, nullptr, nullptr) != IceProcessMessagesSuccess && clientIce) {
                // The client went away without closing its session connection.
                IceSetShutdownNegotiation(clientIce, False);
                IceCloseConnection(clientIce);
                if (client)
                    SmsCleanUp(client);
                client = nullptr;
                clientIce = nullptr;
                say("closed");
            }
        }
    }
    IceFreeListenObjs(listenerCount, listeners);
    return 0;
}
