/*
 * Works out where the program and its per-user files live: it joins and splits path strings, finds
 * the running executable through /proc/self/exe, picks the configuration and cache directories
 * from the XDG variables, HOME or the password database, and checks or creates directories. The
 * functions are independent and keep no state between calls.
 */
#include "platform/runtime/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

// "a/" and "b" give "a/b", as do "a" and "b"; an empty directory gives "/b".
std::string joinedPath(const std::string& directory, const std::string& name) {
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

// "/etc/x" gives "/etc", "x" gives "." and "/x" gives "/"; "a/" gives "a".
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string programPath() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.string();
}

std::string programDirectory() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // When the link cannot be read, the working directory is used; if that fails as well, the
    // result is empty.
    if (error)
        return std::filesystem::current_path(error).string();
    const std::string directory = exe.parent_path().string();
    return directory.empty() ? "/" : directory;
}

std::string userConfigDirectory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    std::string home;
    if (const char* env = std::getenv("HOME"); env && env[0] == '/')
        home = env;
    else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        home = entry->pw_dir;
    else
        home = "/tmp";
    return home + "/.config";
}

std::string userCacheDirectory() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    if (const char* env = std::getenv("HOME"); env && env[0] == '/')
        return joinedPath(env, ".cache");
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return joinedPath(entry->pw_dir, ".cache");
    return {};
}

bool directoryWritable(const std::string& directory) {
    struct stat info = {};
    // Creating or replacing an entry also needs search (X) permission on the directory; access
    // checks the real user, not the effective one.
    return stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           access(directory.c_str(), W_OK | X_OK) == 0;
}

bool makeDirectories(const std::string& directory) {
    std::error_code error;
    // The creation error is ignored: the later is_directory check decides, so a directory that
    // already exists counts as success.
    std::filesystem::create_directories(directory, error);
    return std::filesystem::is_directory(directory, error);
}

} // namespace platform
