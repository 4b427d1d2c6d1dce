#pragma once

namespace platform {
class Form;
}

namespace app {

// Puts the main window at the top of the always-on-top band without moving or resizing it.
void StayOnTop(platform::Form& form);

} // namespace app
