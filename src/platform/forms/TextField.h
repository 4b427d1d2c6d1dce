#pragma once

#include "platform/forms/ControlSpec.h"

#include <functional>
#include <string>

class QLineEdit;
class QWidget;

namespace platform {

// A one-line text field. Any change of its text, by the user or by a write, raises Change at once,
// nested inside the write; writing the text it already holds raises nothing. The maximum length limits
// what the user types or pastes, not what a handler writes.
class TextField {
  public:
    TextField(QWidget* parent, const ControlSpec& design);

    const std::string& text() const { return m_text; }
    void setText(const std::string& text);
    void setSelection(int start, int length);

    std::function<void()> onChange;
    std::function<void()> onClick;
    std::function<void()> onGotFocus;

    QLineEdit* widget() const { return m_edit; }

  private:
    void textChangedInView(const std::string& text);

    QLineEdit* m_edit = nullptr;
    std::string m_text;
};

} // namespace platform
