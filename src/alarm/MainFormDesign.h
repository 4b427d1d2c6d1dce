#pragma once

#include "platform/forms/ControlSpec.h"

namespace app {

// The main window as designed: its settings and every control with place, size, texts, colours, fonts,
// tab order and start values.
const platform::FormSpec& mainFormDesign();

} // namespace app
