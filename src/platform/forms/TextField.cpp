#include "platform/forms/TextField.h"

#include "platform/forms/ControlStyle.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QValidator>

namespace platform {

namespace {

class LineEdit final : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;
    std::function<void()> clicked;
    std::function<void()> focused;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLineEdit::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked)
            clicked();
    }
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        if (focused)
            focused();
    }
};

// QLineEdit's own maximum length also cuts texts that a program writes; a validator refuses only what
// the user types or pastes, which is the rule the handlers expect.
class MaxLengthValidator final : public QValidator {
  public:
    MaxLengthValidator(int maxLength, QObject* parent) : QValidator(parent), m_maxLength(maxLength) {}
    State validate(QString& input, int&) const override {
        return input.size() > m_maxLength ? Invalid : Acceptable;
    }

  private:
    int m_maxLength;
};

} // namespace

TextField::TextField(QWidget* parent, const ControlSpec& design) : m_text(design.caption) {
    auto* edit = new LineEdit(parent);
    m_edit = edit;
    applyCommonStyle(edit, design);
    edit->setText(QString::fromStdString(m_text));
    if (design.maxLength > 0)
        edit->setValidator(new MaxLengthValidator(design.maxLength, edit));
    edit->clicked = [this] {
        if (onClick)
            onClick();
    };
    edit->focused = [this] {
        if (onGotFocus)
            onGotFocus();
    };
    QObject::connect(edit, &QLineEdit::textChanged,
                     [this](const QString& text) { textChangedInView(text.toStdString()); });
}

void TextField::setText(const std::string& text) {
    if (text == m_text)
        return;
    m_text = text;
    m_edit->setText(QString::fromStdString(text));
    if (onChange)
        onChange();
}

void TextField::textChangedInView(const std::string& text) {
    // A write through setText() has already stored its text; only the user's edits get here changed.
    if (text == m_text)
        return;
    m_text = text;
    if (onChange)
        onChange();
}

void TextField::setSelection(int start, int length) {
    m_edit->setSelection(start, length);
}

} // namespace platform
