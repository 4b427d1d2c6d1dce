#pragma once

#include "platform/forms/ControlSpec.h"

#include <functional>

class QCheckBox;
class QWidget;

namespace platform {

// A check box with the values 0 (unchecked), 1 (checked) and 2 (grayed). Click comes on the user's click
// and on every write of a different value; a write of the same value raises nothing. A user's click
// checks an unchecked box and unchecks a checked or grayed one.
class CheckBox {
  public:
    CheckBox(QWidget* parent, const ControlSpec& design);

    int value() const { return m_value; }
    // Values outside 0..2 are the caller's error.
    void setValue(int value);

    std::function<void()> onClick;

    QCheckBox* widget() const { return m_box; }

  private:
    void valueChangedInView(int value);

    QCheckBox* m_box = nullptr;
    int m_value = 0;
};

} // namespace platform
