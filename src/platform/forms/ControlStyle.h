#pragma once

#include "platform/forms/ControlSpec.h"

class QColor;
class QFont;
class QWidget;

namespace platform {

// The face that stands in for a font of the original design: the classic Windows faces map to their
// metric-compatible Liberation faces. Sizes become pixels at 96 per inch, the scale the twips assume,
// so the layout does not depend on the X server's idea of its DPI.
QFont mappedFont(const FontSpec& design);
// The default dialog font, for controls the design gives no font.
FontSpec defaultFont();

QColor toQColor(const Colour& colour);

// Places a control and gives it the design's font and colours.
void applyCommonStyle(QWidget* widget, const ControlSpec& design);

} // namespace platform
