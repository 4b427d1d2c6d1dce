#include "platform/x11/X11Window.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

template <typename Value>
std::vector<Value> readProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                xcb_atom_t type) {
    std::vector<Value> values;
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1024);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == type) {
            const auto* data = static_cast<const Value*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / sizeof(Value));
        }
        std::free(reply);
    }
    return values;
}

void sendStateRequest(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t netWmState, bool add,
                      xcb_atom_t state) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = netWmState;
    event.data.data32[0] = add ? 1 : 0; // _NET_WM_STATE_ADD or _NET_WM_STATE_REMOVE
    event.data.data32[1] = state;
    event.data.data32[3] = 1; // from a normal application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// The atoms are the same for the whole connection, so each is asked of the server once: a blink asks for
// the states, and for the opacity or the compositing manager, twice a second.
struct Atoms {
    xcb_atom_t netWmState = XCB_ATOM_NONE;
    xcb_atom_t above = XCB_ATOM_NONE;
    xcb_atom_t skipTaskbar = XCB_ATOM_NONE;
    xcb_atom_t compositingManager = XCB_ATOM_NONE;
    xcb_atom_t opacity = XCB_ATOM_NONE;
};

const Atoms& atomsOf(xcb_connection_t* connection) {
    static xcb_connection_t* askedOf = nullptr;
    static Atoms atoms;
    if (askedOf != connection) {
        atoms = Atoms{.netWmState = internAtom(connection, "_NET_WM_STATE"),
                      .above = internAtom(connection, "_NET_WM_STATE_ABOVE"),
                      .skipTaskbar = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                      .compositingManager = internAtom(connection, "_NET_WM_CM_S0"),
                      .opacity = internAtom(connection, "_NET_WM_WINDOW_OPACITY")};
        askedOf = connection;
    }
    return atoms;
}

void sendStates(xcb_connection_t* connection, xcb_window_t id, WindowManagerStates states, bool mapped) {
    const Atoms& atoms = atomsOf(connection);
    const std::array<std::pair<xcb_atom_t, bool>, 2> wanted{{
        {atoms.above, states.above},
        {atoms.skipTaskbar, states.skipTaskbar},
    }};
    if (atoms.netWmState == XCB_ATOM_NONE)
        return;

    if (!mapped) {
        // Before mapping, the window manager reads the property itself; Qt adds its own states to it.
        std::vector<xcb_atom_t> present =
            readProperty<xcb_atom_t>(connection, id, atoms.netWmState, XCB_ATOM_ATOM);
        for (const auto& [state, on] : wanted) {
            if (state == XCB_ATOM_NONE)
                continue;
            const auto found = std::find(present.begin(), present.end(), state);
            if (on && found == present.end())
                present.push_back(state);
            else if (!on && found != present.end())
                present.erase(found);
        }
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms.netWmState, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(present.size()), present.data());
    } else {
        // A managed window asks the window manager to change its states. The requests follow the map in
        // the connection's order, so a window manager that is still to take the window over sees the map
        // first.
        for (const auto& [state, on] : wanted) {
            if (state != XCB_ATOM_NONE)
                sendStateRequest(connection, id, atoms.netWmState, on, state);
        }
    }
}

// Puts a withdrawn window back at its place and marks the place as the user's and the program's own
// (USPosition and PPosition in WM_NORMAL_HINTS), so that the window manager keeps it there when the window is
// mapped again instead of placing it anew. The window is moved only once the window manager has let it go
// to the root window; until then a move would only move it inside the window manager's frame.
void keepPlace(xcb_connection_t* connection, xcb_window_t id, std::optional<WindowPlace> place) {
    constexpr uint32_t userPosition = 1u << 0;    // USPosition
    constexpr uint32_t programPosition = 1u << 2; // PPosition
    constexpr size_t hintsLength = 18;            // the fields of the ICCCM WM_SIZE_HINTS structure
    std::vector<uint32_t> hints =
        readProperty<uint32_t>(connection, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    hints.resize(hintsLength, 0);
    hints[0] |= userPosition | programPosition;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    bool onRoot = false;
    if (auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr)) {
        onRoot = tree->parent == root;
        std::free(tree);
    }
    if (place && onRoot) {
        const std::array<uint32_t, 2> position{static_cast<uint32_t>(place->x),
                                               static_cast<uint32_t>(place->y)};
        xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position.data());
    }
    if (auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr)) {
        // Until the window manager has let the window go, its geometry is inside the frame: the place it
        // had on the screen is the one to keep.
        hints[1] = static_cast<uint32_t>(place ? place->x : geometry->x);
        hints[2] = static_cast<uint32_t>(place ? place->y : geometry->y);
        std::free(geometry);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, static_cast<uint32_t>(hints.size()), hints.data());
}

// Asks for the states: written into the window's own property while it is unmapped, sent to the window
// manager as requests while it is mapped.
void requestWindowManagerStates(QWidget* window, WindowManagerStates states, bool mapped) {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    sendStates(connection, static_cast<xcb_window_t>(window->winId()), states, mapped);
    xcb_flush(connection);
}

std::optional<WindowPlace> withdraw(QWidget* window) {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    WindowPlace place;
    const auto cookie = xcb_translate_coordinates(connection, id, root, 0, 0);
    if (auto* reply = xcb_translate_coordinates_reply(connection, cookie, nullptr)) {
        place = WindowPlace{.x = reply->dst_x, .y = reply->dst_y};
        std::free(reply);
    }
    xcb_unmap_window(connection, id);
    // The synthetic UnmapNotify tells the window manager that the window is withdrawn, as Qt's own hide
    // does (ICCCM 4.1.4).
    xcb_unmap_notify_event_t event{};
    event.response_type = XCB_UNMAP_NOTIFY;
    event.event = root;
    event.window = id;
    event.from_configure = 0;
    xcb_send_event(connection, 0, event.event,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    return place;
}

// Whether a window manager still holds the window in its frame: it lets a withdrawn window go by moving it
// back to the root window.
bool heldByWindowManager(QWidget* window) {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    bool held = false;
    if (auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr)) {
        held = tree->parent != root;
        std::free(tree);
    }
    return held;
}

bool mapWithStates(QWidget* window, WindowManagerStates states, std::optional<WindowPlace> place) {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // A window manager removes the states of a window it lets go, so they are written again before the map
    // and asked for again after it, as for a show through Qt.
    sendStates(connection, id, states, false);
    keepPlace(connection, id, place);
    xcb_map_window(connection, id);
    sendStates(connection, id, states, true);
    xcb_flush(connection);
    return true;
}

// Whether a blink's hidden half makes the window transparent instead of withdrawing it: wherever a
// compositing manager draws the screen (it owns _NET_WM_CM_S0), since compositing managers honour
// _NET_WM_WINDOW_OPACITY. A withdrawn window is taken on anew by the window manager at each map, and
// mutter on X11 (from version 44, whose frames arrive only after it has taken the window on) then leaves
// behind the grab it puts on an unfocused window's buttons, which swallows clicks on the window: a blink
// that maps the window twice a second would lose the user's Stop. Under Xwayland the compositor decides
// everything on its own side, and the withdrawal, which works there, stays.
bool fadesInsteadOfWithdrawing(xcb_connection_t* connection) {
    bool compositing = false;
    const auto owner = xcb_get_selection_owner(connection, atomsOf(connection).compositingManager);
    if (auto* reply = xcb_get_selection_owner_reply(connection, owner, nullptr)) {
        compositing = reply->owner != XCB_WINDOW_NONE;
        std::free(reply);
    }
    if (!compositing)
        return false;
    constexpr std::string_view xwayland = "XWAYLAND";
    bool underXwayland = false;
    const auto extension =
        xcb_query_extension(connection, static_cast<uint16_t>(xwayland.size()), xwayland.data());
    if (auto* reply = xcb_query_extension_reply(connection, extension, nullptr)) {
        underXwayland = reply->present != 0;
        std::free(reply);
    }
    return !underXwayland;
}

// Makes the window fully transparent, or takes the opacity off again (opaque, as without it).
void setTransparent(QWidget* window, bool transparent) {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t opacity = atomsOf(connection).opacity;
    if (transparent) {
        const uint32_t none = 0;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, opacity, XCB_ATOM_CARDINAL, 32, 1, &none);
    } else {
        xcb_delete_property(connection, id, opacity);
    }
    xcb_flush(connection);
}

std::optional<bool> minimiseAllowedByEvent(QWidget* window, const void* event) {
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    if ((generic->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return std::nullopt;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(event);
    xcb_connection_t* connection = x11Connection();
    if (!connection || notify->state != XCB_PROPERTY_NEW_VALUE ||
        notify->window != static_cast<xcb_window_t>(window->winId()))
        return std::nullopt;
    static xcb_connection_t* askedOf = nullptr;
    static xcb_atom_t allowedActions = XCB_ATOM_NONE;
    static xcb_atom_t minimise = XCB_ATOM_NONE;
    if (askedOf != connection) {
        allowedActions = internAtom(connection, "_NET_WM_ALLOWED_ACTIONS");
        minimise = internAtom(connection, "_NET_WM_ACTION_MINIMIZE");
        askedOf = connection;
    }
    if (notify->atom != allowedActions || allowedActions == XCB_ATOM_NONE)
        return std::nullopt;
    const std::vector<xcb_atom_t> actions =
        readProperty<xcb_atom_t>(connection, notify->window, allowedActions, XCB_ATOM_ATOM);
    // A window manager allows at least the close; an empty list is a property already gone again.
    if (actions.empty())
        return std::nullopt;
    return std::find(actions.begin(), actions.end(), minimise) != actions.end();
}

bool setUrgencyHint(QWidget* window, bool urgent) {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    constexpr uint32_t urgencyFlag = 1u << 8; // XUrgencyHint
    constexpr size_t hintsLength = 9;         // the fields of the ICCCM WM_HINTS structure
    std::vector<uint32_t> hints =
        readProperty<uint32_t>(connection, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    hints.resize(hintsLength, 0);
    const bool present = (hints[0] & urgencyFlag) != 0;
    if (present == urgent)
        return false;
    hints[0] = urgent ? (hints[0] | urgencyFlag) : (hints[0] & ~urgencyFlag);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        static_cast<uint32_t>(hints.size()), hints.data());
    xcb_flush(connection);
    return true;
}

} // namespace

X11Window::X11Window(QWidget* window, WindowManagerStates wanted, bool minimisable)
    : m_window(window), m_above(wanted.above), m_skipTaskbar(wanted.skipTaskbar), m_minimisable(minimisable),
      m_letGoPoll(new QTimer(window)) {
    m_letGoPoll->setInterval(std::chrono::milliseconds(10));
    QObject::connect(m_letGoPoll, &QTimer::timeout, window, [this] { mapOnceLetGo(); });
}

WindowManagerStates X11Window::states() const {
    return WindowManagerStates{.above = m_above, .skipTaskbar = m_skipTaskbar && !m_skipTaskbarBarsMinimise};
}

bool X11Window::shown() const {
    return m_window->isVisible() && m_behindQt != BehindQt::Withdrawn && m_behindQt != BehindQt::Transparent;
}

void X11Window::beforeShow() const {
    requestWindowManagerStates(m_window, states(), false);
}

void X11Window::afterShow() const {
    requestWindowManagerStates(m_window, states(), true);
}

bool X11Window::withdrawBehindQt() {
    return withdrawOrFade(true);
}

bool X11Window::withdrawOrFade(bool mayFade) {
    if (!shown())
        return false;
    if (m_behindQt == BehindQt::WaitingToMap) {
        // Never mapped again: the place it was withdrawn from is still the one to keep.
        m_letGoPoll->stop();
        m_behindQt = BehindQt::Withdrawn;
        return true;
    }
    xcb_connection_t* connection = x11Connection();
    if (mayFade && connection && fadesInsteadOfWithdrawing(connection)) {
        setTransparent(m_window, true);
        m_behindQt = BehindQt::Transparent;
        return true;
    }
    m_placeBehindQt = withdraw(m_window);
    if (!m_placeBehindQt)
        return false;
    m_behindQt = BehindQt::Withdrawn;
    m_withdrawnAt = std::chrono::steady_clock::now();
    return true;
}

bool X11Window::mapBehindQt() {
    if (m_behindQt == BehindQt::Transparent) {
        setTransparent(m_window, false);
        m_behindQt = BehindQt::None;
        return true;
    }
    if (m_behindQt != BehindQt::Withdrawn)
        return false;
    if (!m_window->isVisible()) {
        m_behindQt = BehindQt::None;
        return false;
    }
    m_behindQt = BehindQt::WaitingToMap;
    mapOnceLetGo();
    if (m_behindQt == BehindQt::WaitingToMap)
        m_letGoPoll->start();
    return true;
}

void X11Window::mapOnceLetGo() {
    constexpr auto longestWait = std::chrono::seconds(1);
    if (m_behindQt != BehindQt::WaitingToMap) {
        m_letGoPoll->stop();
        return;
    }
    if (heldByWindowManager(m_window) && std::chrono::steady_clock::now() - m_withdrawnAt < longestWait)
        return;
    m_letGoPoll->stop();
    m_behindQt = BehindQt::None;
    mapWithStates(m_window, states(), m_placeBehindQt);
}

void X11Window::forgetWithdrawal() {
    if (m_behindQt == BehindQt::Transparent)
        setTransparent(m_window, false);
    m_letGoPoll->stop();
    m_behindQt = BehindQt::None;
}

void X11Window::setSkipTaskbar(bool skip) {
    if (skip == m_skipTaskbar)
        return;
    m_skipTaskbar = skip;
    if (shown())
        afterShow();
}

void X11Window::setUrgent(bool urgent) {
    const bool changed = setUrgencyHint(m_window, urgent);
    // A window manager may give an urgent window a task-bar button although the window skips the task bar
    // (icewm does) and keep the button after the hint has gone. Taking the state off and putting it back
    // makes it look at the window again.
    if (changed && !urgent && shown() && states().skipTaskbar) {
        requestWindowManagerStates(m_window, WindowManagerStates{.above = m_above, .skipTaskbar = false},
                                   true);
        afterShow();
    }
}

void X11Window::handleEvent(const void* event) {
    if (const std::optional<bool> allowed = minimiseAllowedByEvent(m_window, event))
        minimiseAllowedReported(*allowed);
}

void X11Window::minimiseAllowedReported(bool allowed) {
    if (m_skipTaskbarBarsMinimise && allowed)
        m_minimiseAllowedSince = true;
    if (allowed || !m_minimisable || m_skipTaskbarBarsMinimise || !shown() || !states().skipTaskbar)
        return;
    m_skipTaskbarBarsMinimise = true;
    afterShow();
    // mutter works out the allowed actions again when a state changes; xfwm4 only when it maps a window. A
    // window manager that has not allowed minimising a second after the change sees the window mapped once
    // more, at its place: withdrawn, even where a compositing manager would let it fade.
    QTimer::singleShot(std::chrono::seconds(1), m_window, [this] {
        if (!m_minimiseAllowedSince && withdrawOrFade(false))
            mapBehindQt();
    });
}

} // namespace platform
