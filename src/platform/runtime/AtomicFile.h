#pragma once

#include <span>
#include <string>
#include <string_view>

struct stat;

namespace platform {

// Replaces the file at `target` with `bytes` so that a reader, or the next start after a crash or a
// kill, sees either the whole old file or the whole new one, never a part. The new bytes go to an
// anonymous file in the same directory, reach the disk, and only then get a name, which is renamed over
// the target at once. `existing` carries the old file's owner and mode to keep; without it the file gets
// the mode a new file would. Temporary files that an earlier, killed replace of the same target left
// behind are removed. Returns false, leaving the old file whole, when the file cannot be replaced.
bool replaceFileAtomically(const std::string& target, std::string_view bytes, const struct stat* existing);
// The same with the new bytes given as pieces written one after another, so that a large file need not
// be put together in memory first.
bool replaceFileAtomically(const std::string& target, std::span<const std::string_view> pieces,
                           const struct stat* existing);

} // namespace platform
