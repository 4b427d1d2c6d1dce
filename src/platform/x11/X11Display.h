#pragma once

#include <string>

namespace platform {

// Why no connection can be made to the X11 display that DISPLAY names, in words for the user ("DISPLAY is
// not set", ...), or an empty string when one can. The probe connects and disconnects at once.
std::string x11DisplayProblem();

} // namespace platform
