#pragma once

#include <string>

namespace platform {

// A name inside a directory, with one separator between them.
std::string joinedPath(const std::string& directory, const std::string& name);
// The directory part of a path: "." for a bare name, "/" for a file in the root.
std::string directoryOf(const std::string& path);
// The running program's own file, with links resolved (as /proc/self/exe names it).
std::string programPath();
// The directory that holds the running program, without a trailing separator (except for "/").
std::string programDirectory();
// The per-user configuration directory: $XDG_CONFIG_HOME when it is an absolute path, otherwise
// ~/.config, with the home directory taken from $HOME or, without it, from the password database.
std::string userConfigDirectory();
// The per-user cache directory: $XDG_CACHE_HOME when it is an absolute path, otherwise ~/.cache; empty
// when there is no home directory.
std::string userCacheDirectory();
// Whether this process can create and replace files in the directory.
bool directoryWritable(const std::string& directory);
// Creates the directory and its parents as needed; false when it does not exist afterwards.
bool makeDirectories(const std::string& directory);

} // namespace platform
