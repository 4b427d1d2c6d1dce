/*
 * Builds the two arrow buttons of a spin control and turns each press into a step that is written
 * into the partner text field. Both buttons auto-repeat and take no focus, so holding one keeps
 * stepping while keyboard focus stays in the field.
 */
#include "platform/forms/SpinControl.h"

#include "platform/forms/ControlStyle.h"
#include "platform/forms/TextField.h"
#include "platform/runtime/Numbers.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace platform {

SpinControl::SpinControl(QWidget* parent, const ControlSpec& design, TextField& partner)
    : m_widget(new QWidget(parent)), m_partner(partner), m_minimum(design.minimum), m_maximum(design.maximum),
      m_step(design.step), m_value(std::clamp(0, design.minimum, design.maximum)) {
    applyCommonStyle(m_widget, design);
    m_widget->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto makeArrow = [this, layout](Qt::ArrowType arrow, const char* name, int delta) {
        auto* button = new QToolButton(m_widget);
        button->setObjectName(name);
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        QObject::connect(button, &QToolButton::clicked, [this, delta] { stepBy(delta); });
        layout->addWidget(button);
    };
    makeArrow(Qt::UpArrow, "up", m_step);
    makeArrow(Qt::DownArrow, "down", -m_step);
}

void SpinControl::stepBy(int delta) {
    const std::optional<double> shown = strictNumber(m_partner.text());
    double from = m_value;
    // A finite number shown in the field wins over m_value, floored and brought within bounds
    // first: with bounds 0..10 and step 3, a shown 8.7 becomes 8, then 11, clamped to 10.
    if (shown && std::isfinite(*shown))
        from = std::clamp(std::floor(*shown), double(m_minimum), double(m_maximum));
    // Adding in double keeps from + delta clear of int overflow before the clamp.
    m_value = static_cast<int>(std::clamp(from + delta, double(m_minimum), double(m_maximum)));
    m_partner.setText(wholeNumberText(m_value));
}

} // namespace platform
