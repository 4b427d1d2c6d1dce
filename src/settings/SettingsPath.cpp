#include "settings/SettingsPath.h"

#include "platform/runtime/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

// The system's program directories are never ours, even for root, who could write them.
bool systemDirectory(const std::string& directory) {
    return directory.starts_with("/usr/") || directory == "/usr" || directory == "/bin" ||
           directory == "/sbin";
}

// A folder that another user owns or can write (a program started from /tmp) could hold a file or a link
// planted there: the settings stay beside the program only in a folder of the user's own that no one
// else can write.
bool ownPrivateFolder(const std::string& directory) {
    struct stat info = {};
    return stat(directory.c_str(), &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

} // namespace

std::string settingsFilePathFor(const std::string& programDirectory) {
    if (!systemDirectory(programDirectory) && ownPrivateFolder(programDirectory) &&
        platform::directoryWritable(programDirectory))
        return platform::joinedPath(programDirectory, "AlarmClock.INI");
    return platform::joinedPath(platform::joinedPath(platform::userConfigDirectory(), "zorvo-alarm-clock"),
                                "AlarmClock.INI");
}

std::string settingsFilePath() {
    return settingsFilePathFor(platform::programDirectory());
}

} // namespace app
