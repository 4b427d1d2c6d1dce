#pragma once

#include "platform/forms/DrawnIcon.h"

namespace app {

// The program's picture at `size` pixels: a round white clock face with black hour marks and hands and a
// red second hand on a transparent ground. Drawn in code at every size, for the window, the notification
// area and the icon theme's files alike (platform::drawnIcon, platform::drawnImage).
platform::Drawing appIcon(int size);

} // namespace app
