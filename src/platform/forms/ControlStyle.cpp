/*
 * Turns a control's design into Qt terms. toQColor makes the colours, and mappedFont builds a font
 * with a list of fallback families. applyCommonStyle uses both to name, place, size, colour and
 * enable a widget from its ControlSpec, taking the default dialog font when the design names none.
 */
#include "platform/forms/ControlStyle.h"

#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cmath>

namespace platform {

QColor toQColor(const Colour& colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

QFont mappedFont(const FontSpec& design) {
    const QString family = QString::fromStdString(design.family);
    QStringList families;
    if (family == "MS Sans Serif" || family == "Arial" || family == "Microsoft Sans Serif")
        families << "Liberation Sans"
                 << "Arimo"
                 << "DejaVu Sans";
    families << family << "Sans Serif";
    QFont font;
    font.setFamilies(families);
    // Points become pixels at 96 per inch: 8.25 points gives 8.25 * 96 / 72 = 11 pixels.
    font.setPixelSize(static_cast<int>(std::lround(design.points * 96.0 / 72.0)));
    font.setBold(design.bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

FontSpec defaultFont() {
    return FontSpec{"MS Sans Serif", 8.25, false};
}

void applyCommonStyle(QWidget* widget, const ControlSpec& design) {
    widget->setObjectName(QString::fromStdString(design.name));
    // Twips round to the nearest pixel: 1440 twips gives (1440 + 7) / 15 = 96 pixels.
    widget->setGeometry(pixels(design.left), pixels(design.top), pixels(design.width), pixels(design.height));
    widget->setFont(mappedFont(design.font.value_or(defaultFont())));
    QPalette palette = widget->palette();
    if (design.backColour) {
        const QColor colour = toQColor(*design.backColour);
        palette.setColor(QPalette::Window, colour);
        // Without auto-fill the widget would not paint its palette's Window colour, and its parent
        // would show through.
        widget->setAutoFillBackground(true);
    }
    if (design.foreColour) {
        const QColor colour = toQColor(*design.foreColour);
        palette.setColor(QPalette::WindowText, colour);
        palette.setColor(QPalette::Text, colour);
    }
    widget->setPalette(palette);
    widget->setEnabled(design.enabled);
}

} // namespace platform
