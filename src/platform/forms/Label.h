#pragma once

#include "platform/forms/ControlSpec.h"

#include <string>

class QLabel;
class QWidget;

namespace platform {

// A caption on the form. A label that sizes itself keeps its left and top and grows or shrinks to fit
// its caption on one line; its parent clips what passes the parent's edge.
class Label {
  public:
    Label(QWidget* parent, const ControlSpec& design);

    const std::string& caption() const { return m_caption; }
    void setCaption(const std::string& caption);

    QLabel* widget() const { return m_label; }

  private:
    void fitToCaption();

    QLabel* m_label = nullptr;
    std::string m_caption;
    bool m_autoSize = false;
};

} // namespace platform
