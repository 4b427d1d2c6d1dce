#pragma once

#include "platform/forms/ControlSpec.h"
#include "platform/services/FileDialog.h"
#include "platform/x11/X11Window.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class QWidget;

namespace platform {

class Button;
class CheckBox;
class Frame;
class FormWindow;
class Label;
class MonthCalendar;
class Scheduler;
class SpinControl;
class TextField;
class Timer;

// A top-level window built from its design: every control of the design, found later by name. Writing the
// window state raises Resize at once, nested inside the write; a change the window manager makes
// arrives through the same path, once. The first show also raises Resize and puts the focus on the
// control with the lowest tab index that can take it.
enum class WindowState { Normal, Minimized };

class Form {
  public:
    Form(const FormSpec& design, Scheduler& scheduler);
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // The control of the design named `name`, which must be of kind `Control`: one of the classes in
    // `Controls` below. A name the design does not hold as that kind ends the program, as a fault in the
    // design table would.
    template <typename Control> Control& control(std::string_view name) const {
        const auto it = m_controls.find(name);
        if (it != m_controls.end())
            if (const auto* held = std::get_if<std::unique_ptr<Control>>(&it->second))
                return **held;
        noControl(name);
    }

    WindowState windowState() const { return m_state; }
    void setWindowState(WindowState state);
    bool visible() const;
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    // Hides or shows the window as setVisible does, but keeps what it has drawn while it is hidden, so that
    // showing it again copies that to the screen instead of painting every control anew: for a window
    // that comes and goes twice a second while it blinks.
    void setVisibleKeepingDrawing(bool visible);
    // Whether the window has a taskbar button; takes effect at once. Where the window manager would then not
    // let the user minimise the window, it keeps the button while shown.
    void setShowInTaskbar(bool show);
    bool showInTaskbar() const { return m_showInTaskbar; }
    // Raises the window to the top of the always-on-top band and lets it take the focus.
    void stayOnTop();
    // The urgency hint, which task bars and pagers show as a flag on the window.
    void setUrgent(bool urgent);
    // Closes every modal dialog the program has open (a message box, a file dialog) as their Cancel or
    // Escape would, so that nothing blocks the window: each dialog's caller goes on as after a Cancel.
    static void closeModalDialogs();
    // Closes the window as the user's close button does: Unload runs, then the window goes.
    void close();
    bool closed() const { return m_closed; }

    std::function<void()> onResize;
    std::function<void()> onUnload;

    QWidget* widget() const;
    // The window as the owner of a dialog, which opens above it.
    DialogOwner dialogOwner() const { return DialogOwner(widget()); }

  private:
    friend class FormWindow;
    void stateChangedByWindowManager(WindowState state);
    void shownFirstTime();
    void unloadFromWindow();
    void buildControls(const FormSpec& design, Scheduler& scheduler);
    QWidget* parentFor(const ControlSpec& design) const;
    void raiseResize();
    [[noreturn]] static void noControl(std::string_view name);

    FormWindow* m_window = nullptr;
    X11Window m_windowManager;
    bool m_showInTaskbar = true;
    bool m_fixedSize = false;
    WindowState m_state = WindowState::Normal;
    bool m_shownBefore = false;
    bool m_closed = false;
    std::vector<std::pair<int, QWidget*>> m_tabOrder;
    // Every control of the design, by name.
    using AnyControl =
        std::variant<std::unique_ptr<Label>, std::unique_ptr<TextField>, std::unique_ptr<CheckBox>,
                     std::unique_ptr<Button>, std::unique_ptr<Frame>, std::unique_ptr<Timer>,
                     std::unique_ptr<SpinControl>, std::unique_ptr<MonthCalendar>>;
    std::map<std::string, AnyControl, std::less<>> m_controls;
};

} // namespace platform
