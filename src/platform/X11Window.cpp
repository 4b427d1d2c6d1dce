/*
 * Adds or removes the skip-taskbar state of a window through the X11 _NET_WM_STATE property. It
 * does nothing when the application has no X11 connection or an atom cannot be interned. While the
 * window is hidden, the property is edited directly. Once it is visible, a client message to the
 * root window asks the window manager to make the change.
 */
#include "platform/X11Window.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    // A failed request gives XCB_ATOM_NONE, which setSkipTaskbar checks before using the atom.
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

void setSkipTaskbar(QWidget* window, bool skip) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    // winId creates the native window if it does not exist yet, so even a never-shown window has
    // an id here.
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netWmState = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (netWmState == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;

    if (!window->isVisible()) {
        // Before mapping, the window manager reads the property itself; Qt adds its own states to it.
        std::vector<xcb_atom_t> states;
        // Reads up to 1024 values of the current property so that states already set, including
        // Qt's, are kept.
        const auto cookie = xcb_get_property(connection, 0, id, netWmState, XCB_ATOM_ATOM, 0, 1024);
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
            if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
                const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
                states.assign(data, data + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
            }
            std::free(reply);
        }
        const auto found = std::find(states.begin(), states.end(), skipTaskbar);
        // When the window is already in the wanted state, nothing is written or flushed.
        if ((found != states.end()) == skip)
            return;
        if (skip)
            states.push_back(skipTaskbar);
        else
            states.erase(found);
        // Replace mode writes the whole edited list back as 32-bit atoms.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(states.size()), states.data());
    } else {
        // A mapped window asks the window manager to change the state.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = netWmState;
        event.data.data32[0] = skip ? 1 : 0; // _NET_WM_STATE_ADD or _NET_WM_STATE_REMOVE
        event.data.data32[1] = skipTaskbar;
        event.data.data32[3] = 1; // from a normal application
        // The message goes to the root window of the connection's first screen.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // The window manager selects substructure redirect on the root, so the event is sent with
        // that mask to reach it.
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    // Sends the queued requests at once rather than waiting for Qt's next flush.
    xcb_flush(connection);
}

} // namespace platform
