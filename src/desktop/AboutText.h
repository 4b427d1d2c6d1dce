#pragma once

#include <string>

namespace app {

// The About message: the name and version, a note to the user, where to find more and where to write,
// and a disclaimer, joined with their CR LF runs.
std::string aboutText(int major, int minor, int revision);

} // namespace app
