#include "platform/forms/Form.h"

#include "platform/forms/Button.h"
#include "platform/forms/CheckBox.h"
#include "platform/forms/ControlStyle.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Label.h"
#include "platform/forms/MonthCalendar.h"
#include "platform/forms/SpinControl.h"
#include "platform/forms/TextField.h"
#include "platform/forms/Timer.h"
#include "platform/runtime/Diagnostics.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cassert>
#include <optional>
#include <type_traits>

namespace platform {

class FormWindow final : public QWidget {
  public:
    explicit FormWindow(Form& form) : m_form(form) {}

  protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // Only the window manager's changes matter here; a handler's write has already been handled.
        // The window system also reports back the states we asked for, possibly late and one after the
        // other, so the state is read once the pending reports have all arrived, and only a state that
        // differs from ours counts. While hidden (sent to the notification area) the window manager's
        // view of the window is not the user's, so it is ignored.
        if (event->type() != QEvent::WindowStateChange || !event->spontaneous() || m_checkPending)
            return;
        m_checkPending = true;
        QTimer::singleShot(0, this, [this] {
            m_checkPending = false;
            if (!m_form.visible())
                return;
            // A fixed-size window is never maximised or full screen, whatever the window manager offers.
            constexpr Qt::WindowStates tooBig = Qt::WindowMaximized | Qt::WindowFullScreen;
            if (m_form.m_fixedSize && (windowState() & tooBig))
                setWindowState(windowState() & ~tooBig);
            m_form.stateChangedByWindowManager(isMinimized() ? WindowState::Minimized : WindowState::Normal);
        });
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!event->spontaneous())
            m_form.shownFirstTime();
    }
    void closeEvent(QCloseEvent* event) override {
        m_form.unloadFromWindow();
        event->accept();
    }
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override {
        if (eventType == "xcb_generic_event_t")
            m_form.m_windowManager.handleEvent(message);
        return QWidget::nativeEvent(eventType, message, result);
    }

  private:
    Form& m_form;
    bool m_checkPending = false;
};

Form::Form(const FormSpec& design, Scheduler& scheduler)
    : m_window(new FormWindow(*this)),
      m_windowManager(m_window,
                      WindowManagerStates{.above = design.stayOnTop, .skipTaskbar = !design.showInTaskbar},
                      design.minimizeButton),
      m_showInTaskbar(design.showInTaskbar), m_fixedSize(design.fixedSize) {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (design.minimizeButton)
        flags |= Qt::WindowMinimizeButtonHint;
    if (!design.fixedSize)
        flags |= Qt::WindowMaximizeButtonHint;
    if (design.stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    m_window->setWindowFlags(flags);
    m_window->setWindowTitle(QString::fromStdString(design.caption));
    const QSize client(pixels(design.clientWidth), pixels(design.clientHeight));
    if (design.fixedSize)
        m_window->setFixedSize(client);
    else
        m_window->resize(client);
    if (design.backColour) {
        QPalette palette = m_window->palette();
        palette.setColor(QPalette::Window, toQColor(*design.backColour));
        m_window->setPalette(palette);
        m_window->setAutoFillBackground(true);
    }
    buildControls(design, scheduler);
}

Form::~Form() {
    // The widgets go first; the control objects only hold pointers to them.
    delete m_window;
}

void Form::buildControls(const FormSpec& design, Scheduler& scheduler) {
    for (const ControlSpec& control : design.controls) {
        QWidget* parent = parentFor(control);
        AnyControl built;
        switch (control.kind) {
        case ControlKind::Label:
            built = std::make_unique<Label>(parent, control);
            break;
        case ControlKind::TextField:
            built = std::make_unique<TextField>(parent, control);
            break;
        case ControlKind::CheckBox:
            built = std::make_unique<CheckBox>(parent, control);
            break;
        case ControlKind::Button:
            built = std::make_unique<Button>(parent, control);
            break;
        case ControlKind::Frame:
            built = std::make_unique<Frame>(parent, control);
            break;
        case ControlKind::Timer:
            built = std::make_unique<Timer>(scheduler, control.interval, control.enabled);
            break;
        case ControlKind::SpinControl:
            built = std::make_unique<SpinControl>(parent, control, this->control<TextField>(control.partner));
            break;
        case ControlKind::MonthCalendar:
            built = std::make_unique<MonthCalendar>(parent, control);
            break;
        }
        // Only the fields, boxes, buttons and the calendar take the focus; labels, frames and the spin
        // arrows do not.
        QWidget* focusable = std::visit(
            [](const auto& held) -> QWidget* {
                using Kind = typename std::decay_t<decltype(held)>::element_type;
                if constexpr (std::is_same_v<Kind, TextField> || std::is_same_v<Kind, CheckBox> ||
                              std::is_same_v<Kind, Button> || std::is_same_v<Kind, MonthCalendar>)
                    return held->widget();
                else
                    return nullptr;
            },
            built);
        if (!m_controls.emplace(control.name, std::move(built)).second) {
            diagnose("two controls named " + control.name);
            std::abort();
        }
        if (focusable && control.tabIndex >= 0)
            m_tabOrder.emplace_back(control.tabIndex, focusable);
    }
    std::sort(m_tabOrder.begin(), m_tabOrder.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < m_tabOrder.size(); ++i)
        QWidget::setTabOrder(m_tabOrder[i - 1].second, m_tabOrder[i].second);
}

QWidget* Form::parentFor(const ControlSpec& design) const {
    if (design.parent.empty())
        return m_window;
    return control<Frame>(design.parent).widget();
}

void Form::noControl(std::string_view name) {
    diagnose("no control named " + std::string(name) + " of that kind");
    std::abort();
}

QWidget* Form::widget() const {
    return m_window;
}

void Form::setWindowState(WindowState state) {
    if (state == m_state)
        return;
    m_state = state;
    const Qt::WindowStates current = m_window->windowState();
    m_window->setWindowState(state == WindowState::Minimized ? (current | Qt::WindowMinimized)
                                                             : (current & ~Qt::WindowMinimized));
    raiseResize();
}

void Form::stateChangedByWindowManager(WindowState state) {
    if (state == m_state)
        return;
    m_state = state;
    raiseResize();
}

void Form::raiseResize() {
    if (onResize)
        onResize();
}

void Form::setShowInTaskbar(bool show) {
    m_showInTaskbar = show;
    m_windowManager.setSkipTaskbar(!show);
}

bool Form::visible() const {
    return m_windowManager.shown();
}

void Form::setVisible(bool visible) {
    if (visible == this->visible())
        return;
    if (m_windowManager.withdrawnBehindQt()) {
        // Hidden already: a hide now hides it in Qt too, and a show maps it again with its drawing.
        if (!visible) {
            m_windowManager.forgetWithdrawal();
            m_window->setVisible(false);
            return;
        }
        if (m_windowManager.mapBehindQt())
            return;
    }
    if (visible) {
        m_windowManager.beforeShow();
        if (!m_shownBefore) {
            if (QScreen* screen = m_window->screen()) {
                const QRect area = screen->availableGeometry();
                m_window->move(area.center() - QPoint(m_window->width() / 2, m_window->height() / 2));
            }
        }
    }
    m_window->setVisible(visible);
    if (visible)
        m_windowManager.afterShow();
}

void Form::setVisibleKeepingDrawing(bool visible) {
    if (!visible && m_shownBefore && m_windowManager.withdrawBehindQt())
        return;
    setVisible(visible);
}

void Form::shownFirstTime() {
    if (m_shownBefore)
        return;
    m_shownBefore = true;
    for (const auto& [index, widget] : m_tabOrder) {
        if (widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus) {
            widget->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    raiseResize();
}

void Form::setUrgent(bool urgent) {
    m_windowManager.setUrgent(urgent);
}

void Form::stayOnTop() {
    if (!visible())
        return;
    m_window->raise();
    m_window->activateWindow();
}

void Form::closeModalDialogs() {
    // A dialog can open another over itself (the file dialog's own warnings); the innermost goes first,
    // since each one's caller can only go on once the dialogs opened over it have gone.
    while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        dialog->reject();
        if (dialog->isVisible())
            dialog->hide();
    }
}

void Form::close() {
    if (m_closed)
        return;
    if (!m_window->close())
        return;
    // A window that was never shown gets no close event; it still unloads.
    unloadFromWindow();
}

void Form::unloadFromWindow() {
    if (m_closed)
        return;
    m_closed = true;
    if (onUnload)
        onUnload();
}

} // namespace platform
