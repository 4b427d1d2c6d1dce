#include "settings/SettingsPath.h"

#include "platform/runtime/Paths.h"

namespace app {

namespace {

// The system's program directories are never ours, even for root, who could write them.
bool systemDirectory(const std::string& directory) {
    return directory.starts_with("/usr/") || directory == "/usr" || directory == "/bin" ||
           directory == "/sbin";
}

} // namespace

std::string settingsFilePathFor(const std::string& programDirectory) {
    if (!systemDirectory(programDirectory) && platform::directoryWritable(programDirectory))
        return platform::joinedPath(programDirectory, "AlarmClock.INI");
    return platform::joinedPath(platform::joinedPath(platform::userConfigDirectory(), "zorvo-alarm-clock"),
                                "AlarmClock.INI");
}

std::string settingsFilePath() {
    return settingsFilePathFor(platform::programDirectory());
}

} // namespace app
