/*
 * Probes whether the X11 display named by DISPLAY accepts a connection, and turns xcb's connection
 * error codes into words for the user.
 */
#include "platform/x11/X11Display.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

namespace {

std::string connectionError(int error) {
    switch (error) {
    case XCB_CONN_ERROR:
        return "no X server answers there, or it refuses this user";
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "the X server has no such screen";
    default:
        return "connection error " + std::to_string(error);
    }
}

} // namespace

std::string x11DisplayProblem() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return "DISPLAY is not set";
    xcb_connection_t* connection = xcb_connect(name, nullptr);
    const int error = xcb_connection_has_error(connection);
    // xcb_connect hands back a connection object even when connecting fails, so it is disconnected
    // either way, after its error has been read.
    xcb_disconnect(connection);
    if (error != 0)
        return "cannot connect to DISPLAY=" + std::string(name) + " (" + connectionError(error) + ")";
    return {};
}

} // namespace platform
