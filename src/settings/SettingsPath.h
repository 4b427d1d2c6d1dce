#pragma once

#include <string>

namespace app {

// Where the settings live: AlarmClock.INI beside the program when that directory is the user's own, can
// be written by the user and by no one else, otherwise (an installed program)
// zorvo-alarm-clock/AlarmClock.INI in the per-user config directory.
std::string settingsFilePath();
// The same rule for a given program directory; exposed for tests.
std::string settingsFilePathFor(const std::string& programDirectory);

} // namespace app
