#pragma once

#include <optional>

class QWidget;

namespace platform {

// The states a top-level window asks the window manager for. They are set on the window before every
// show as well as asked for once it is mapped: a window manager drops them when the window is withdrawn,
// and one that still manages a window it had minimised ignores a property the client rewrites.
struct WindowManagerStates {
    bool above = false;       // _NET_WM_STATE_ABOVE: stays on top of ordinary windows
    bool skipTaskbar = false; // _NET_WM_STATE_SKIP_TASKBAR: no task-bar button
};

// Asks for the states: written into the window's own property while it is unmapped, sent to the window
// manager as requests while it is mapped. Does nothing outside X11.
void requestWindowManagerStates(QWidget* window, WindowManagerStates states, bool mapped);

// Where a window's client area is, in root coordinates.
struct WindowPlace {
    int x = 0;
    int y = 0;
};

// Withdraws a window that Qt shows, or maps it again with the states asked for, without telling Qt. Qt then
// keeps what it has drawn, and showing the window again only copies that to the screen, where a show
// through Qt paints every control anew. The withdrawal gives the place the window had; the map puts it
// back there and tells the window manager that the place is the user's (USPosition), so that it keeps it:
// mutter would otherwise place every newly mapped window anew, and it lets a withdrawn window go at its
// frame's corner. Both give nothing and do nothing outside X11.
std::optional<WindowPlace> unmapBehindQt(QWidget* window);
bool mapBehindQt(QWidget* window, WindowManagerStates states, std::optional<WindowPlace> place);

// Reads an X event that Qt delivers to the window (a native event of type "xcb_generic_event_t"): when it
// is the window manager's new list of the actions it allows on the window (_NET_WM_ALLOWED_ACTIONS), gives
// whether minimising is among them; otherwise gives nothing.
std::optional<bool> minimiseAllowedByEvent(QWidget* window, const void* event);

// Sets or clears the urgency hint (WM_HINTS), which task bars and pagers show as a flag on the window.
// Returns whether the hint changed; does nothing outside X11.
bool setUrgencyHint(QWidget* window, bool urgent);

} // namespace platform
