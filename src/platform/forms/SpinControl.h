#pragma once

#include "platform/forms/ControlSpec.h"

class QToolButton;
class QWidget;

namespace platform {

class TextField;

// A pair of up and down arrows beside a text field. Each step starts from the number the field shows
// (or from the control's own value when the field holds none), stops at the bounds instead of wrapping,
// and writes the new whole number into the field's text, which raises the field's Change like any write.
class SpinControl {
  public:
    SpinControl(QWidget* parent, const ControlSpec& design, TextField& partner);

    int value() const { return m_value; }

    QWidget* widget() const { return m_widget; }

  private:
    void stepBy(int delta);

    QWidget* m_widget = nullptr;
    TextField& m_partner;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_step = 1;
    int m_value = 0;
};

} // namespace platform
