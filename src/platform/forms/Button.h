#pragma once

#include "platform/forms/ControlSpec.h"

#include <functional>

class QPushButton;
class QWidget;

namespace platform {

// A push button. Space or Enter presses it while it has the focus; it is never the window's default.
class Button {
  public:
    Button(QWidget* parent, const ControlSpec& design);

    bool enabled() const;
    void setEnabled(bool enabled);
    // Presses the button as the user would (tests, keyboard).
    void click();

    std::function<void()> onClick;

    QPushButton* widget() const { return m_button; }

  private:
    QPushButton* m_button = nullptr;
};

} // namespace platform
