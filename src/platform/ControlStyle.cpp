/*
 * Turns a control's design into Qt widget settings: its name, geometry, font, back and fore
 * colours and enabled state. Each control constructor calls applyCommonStyle first, and the
 * calendar also uses mappedFont for its text formats.
 */
#include "platform/ControlStyle.h"

#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cmath>

namespace platform {

QFont mappedFont(const FontSpec& spec) {
    const QString family = QString::fromStdString(spec.family);
    QStringList families;
    // These three families get the listed fallbacks, which are tried before the requested name and
    // the generic sans serif.
    if (family == "MS Sans Serif" || family == "Arial" || family == "Microsoft Sans Serif")
        families << "Liberation Sans"
                 << "Arimo"
                 << "DejaVu Sans";
    families << family << "Sans Serif";
    QFont font;
    font.setFamilies(families);
    // Points become pixels at 96 per inch, so the default 8.25 points gives 8.25 × 96 / 72 = 11
    // pixels.
    font.setPixelSize(static_cast<int>(std::lround(spec.points * 96.0 / 72.0)));
    font.setBold(spec.bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

FontSpec defaultFont() {
    return FontSpec{"MS Sans Serif", 8.25, false};
}

void applyCommonStyle(QWidget* widget, const ControlSpec& spec) {
    widget->setObjectName(QString::fromStdString(spec.name));
    widget->setGeometry(pixels(spec.left), pixels(spec.top), pixels(spec.width), pixels(spec.height));
    widget->setFont(mappedFont(spec.font.value_or(defaultFont())));
    QPalette palette = widget->palette();
    if (spec.backColour) {
        const QColor colour(spec.backColour->red, spec.backColour->green, spec.backColour->blue);
        palette.setColor(QPalette::Window, colour);
        // Without auto-fill, the Window colour set above would not be painted behind the widget.
        widget->setAutoFillBackground(true);
    }
    if (spec.foreColour) {
        const QColor colour(spec.foreColour->red, spec.foreColour->green, spec.foreColour->blue);
        palette.setColor(QPalette::WindowText, colour);
        // WindowText colours labels and Text colours editable and item text, so both take the fore
        // colour.
        palette.setColor(QPalette::Text, colour);
    }
    widget->setPalette(palette);
    widget->setEnabled(spec.enabled);
}

} // namespace platform
