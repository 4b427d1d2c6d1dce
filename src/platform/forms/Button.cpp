#include "platform/forms/Button.h"

#include "platform/forms/ControlStyle.h"

#include <QPushButton>

namespace platform {

Button::Button(QWidget* parent, const ControlSpec& design) : m_button(new QPushButton(parent)) {
    ControlSpec plain = design;
    // Buttons keep the system's button colours whatever back colour the design gives them.
    plain.backColour.reset();
    applyCommonStyle(m_button, plain);
    m_button->setText(QString::fromStdString(design.caption));
    // Outside a dialog, auto-default only makes Enter press the focused button; nothing becomes default.
    m_button->setAutoDefault(true);
    m_button->setDefault(false);
    QObject::connect(m_button, &QPushButton::clicked, [this] {
        if (onClick)
            onClick();
    });
}

bool Button::enabled() const {
    return m_button->isEnabled();
}

void Button::setEnabled(bool enabled) {
    m_button->setEnabled(enabled);
}

void Button::click() {
    m_button->click();
}

} // namespace platform
