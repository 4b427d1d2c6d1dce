#pragma once

#include "platform/forms/ControlSpec.h"

class QGroupBox;
class QWidget;

namespace platform {

// A captioned box that holds other controls; it clips them at its edges.
class Frame {
  public:
    Frame(QWidget* parent, const ControlSpec& design);
    QGroupBox* widget() const { return m_box; }

  private:
    QGroupBox* m_box = nullptr;
};

} // namespace platform
