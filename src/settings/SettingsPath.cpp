#include "settings/SettingsPath.h"

#include "platform/Paths.h"

namespace app {

namespace {

std::string joined(const std::string& directory, const char* name) {
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

// The system's program directories are never ours, even for root, who could write them.
bool systemDirectory(const std::string& directory) {
    return directory.starts_with("/usr/") || directory == "/usr" || directory == "/bin" ||
           directory == "/sbin";
}

} // namespace

std::string settingsFilePathFor(const std::string& programDirectory) {
    if (!systemDirectory(programDirectory) && platform::directoryWritable(programDirectory))
        return joined(programDirectory, "AlarmClock.INI");
    return joined(joined(platform::userConfigDirectory(), "zorvo-alarm-clock"), "AlarmClock.INI");
}

std::string settingsFilePath() {
    return settingsFilePathFor(platform::programDirectory());
}

} // namespace app
