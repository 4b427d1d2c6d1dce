#pragma once

#include <chrono>
#include <optional>

class QTimer;
class QWidget;

namespace platform {

// The states a top-level window asks the window manager for. They are set on the window before every
// show as well as asked for once it is mapped: a window manager drops them when the window is withdrawn,
// and one that still manages a window it had minimised ignores a property the client rewrites.
struct WindowManagerStates {
    bool above = false;       // _NET_WM_STATE_ABOVE: stays on top of ordinary windows
    bool skipTaskbar = false; // _NET_WM_STATE_SKIP_TASKBAR: no task-bar button
};

// Where a window's client area is, in root coordinates.
struct WindowPlace {
    int x = 0;
    int y = 0;
};

// The window manager's side of one top-level window that Qt shows: the states it asks for, a withdrawal
// and map behind Qt's back, the urgency hint, and what the window manager reports back. Outside X11 every
// step does nothing, and the window is shown and hidden through Qt alone.
class X11Window {
  public:
    // `minimisable`: the window has a minimise button. Some window managers (mutter, xfwm4) never let a
    // window that skips the task bar be minimised, so that nothing is lost with no button to bring it back;
    // where one leaves minimising out of the actions it allows, such a window keeps its task-bar button.
    X11Window(QWidget* window, WindowManagerStates wanted, bool minimisable);

    // Whether the window is on the screen: shown through Qt and not withdrawn behind its back.
    bool shown() const;

    // Asks for the states around a show through Qt: written into the window's own property before the map,
    // which the window manager reads, and asked for again once mapped, since a window manager that kept the
    // window as its own minimised window ignores what the window wrote while unmapped.
    void beforeShow() const;
    void afterShow() const;

    // Withdraws the shown window, or maps it again with its states, without telling Qt. Qt then keeps what
    // it has drawn, and showing the window again only copies that to the screen, where a show through Qt
    // paints every control anew. The map puts the window back where it was and tells the window manager
    // that the place is the user's (USPosition), so that it keeps it: mutter would otherwise place every
    // newly mapped window anew. A window manager lets a withdrawn window go by moving it back to the root
    // window, mutter at its frame's corner; a map that reached it before that would be taken over there.
    // So while the window manager still holds the withdrawn window, the map waits for it to let go (for
    // at most a second from the withdrawal), and a withdrawal in the meantime only calls the map off and
    // keeps the place. Where a compositing manager draws the screen, the window is not withdrawn but made
    // fully transparent, and the map makes it opaque again: the window manager then never takes it on anew.
    // Both give false outside X11; a failed map leaves the window to be shown through Qt.
    bool withdrawBehindQt();
    bool mapBehindQt();
    // Withdrawn or made transparent behind Qt's back, or waiting to be mapped again.
    bool withdrawnBehindQt() const { return m_behindQt != BehindQt::None; }
    // Qt hides the withdrawn window itself, so the withdrawal is over.
    void forgetWithdrawal();

    // Whether the window has a task-bar button; takes effect at once while shown.
    void setSkipTaskbar(bool skip);

    // Sets or clears the urgency hint (WM_HINTS), which task bars and pagers show as a flag on the window.
    void setUrgent(bool urgent);

    // Reads an X event that Qt delivers to the window (a native event of type "xcb_generic_event_t").
    void handleEvent(const void* event);

  private:
    enum class BehindQt {
        None,         // as Qt has it
        Withdrawn,    // withdrawn behind Qt's back
        WaitingToMap, // to be mapped once the window manager has let it go
        Transparent   // still mapped, but made fully transparent
    };

    WindowManagerStates states() const;
    // `mayFade`: a compositing manager's screen may hide the window by its opacity instead.
    bool withdrawOrFade(bool mayFade);
    void minimiseAllowedReported(bool allowed);
    void mapOnceLetGo();

    QWidget* m_window;
    bool m_above;
    bool m_skipTaskbar;
    bool m_minimisable;
    // The window manager does not let a window that skips the task bar be minimised: the window keeps its
    // task-bar button from then on.
    bool m_skipTaskbarBarsMinimise = false;
    // The window manager has allowed minimising since the window gave up skipping the task bar.
    bool m_minimiseAllowedSince = false;
    BehindQt m_behindQt = BehindQt::None;
    // Where the window was when it was withdrawn behind Qt's back, and when.
    std::optional<WindowPlace> m_placeBehindQt;
    std::chrono::steady_clock::time_point m_withdrawnAt;
    // Looks again whether the window manager has let the withdrawn window go, while a map waits for it.
    QTimer* m_letGoPoll;
};

} // namespace platform
