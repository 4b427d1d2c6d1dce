#include "platform/runtime/AtomicFile.h"

#include "platform/runtime/Paths.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kSuffixLength = 6;
constexpr std::string_view kSuffixCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// The permission bits a newly created file gets: 0666 less the process's umask. Linux shows the umask in
// /proc, which avoids changing it to find it out.
mode_t newFileMode() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(status);
                return 0666 & ~static_cast<mode_t>(mask);
            }
        }
        std::fclose(status);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// Temporary names are "." + the target's name (shortened so that the whole stays within the file-name
// length limit) + "." + six letters or digits.
std::string temporaryPrefix(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about `"." + string` when optimising.
    std::string prefix(".");
    prefix.append(base, 0, 200);
    prefix += '.';
    return prefix;
}

bool isTemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kSuffixLength || name.substr(0, prefix.size()) != prefix)
        return false;
    return name.substr(prefix.size()).find_first_not_of(kSuffixCharacters) == std::string_view::npos;
}

// A kill between naming the new file and the rename leaves its temporary name behind. Only one clock
// writes a given settings file, so any such name found here is such a leftover.
void removeLeftovers(const std::string& directory, const std::string& prefix) {
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (isTemporaryName(entry->d_name, prefix))
            (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

std::string randomSuffix() {
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kSuffixCharacters.size() - 1);
    std::string suffix(kSuffixLength, 'x');
    for (char& c : suffix)
        c = kSuffixCharacters[pick(generator)];
    return suffix;
}

// Opens a new file for the content: an anonymous one where the file system offers it, so that a kill
// while it is written leaves nothing behind; otherwise one with a temporary name. `named` tells which.
int openNewFile(const std::string& directory, const std::string& prefix, std::string& temporary,
                bool& named) {
    const int anonymous = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (anonymous >= 0) {
        named = false;
        return anonymous;
    }
    named = true;
    temporary = directory + "/" + prefix + "XXXXXX";
    return ::mkstemp(temporary.data());
}

// Gives the anonymous file a temporary name beside the target.
bool nameFile(int fd, const std::string& directory, const std::string& prefix, std::string& temporary) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = directory + "/" + prefix + randomSuffix();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

bool replaceFileAtomically(const std::string& target, std::string_view bytes, const struct stat* existing) {
    return replaceFileAtomically(target, std::span(&bytes, 1), existing);
}

bool replaceFileAtomically(const std::string& target, std::span<const std::string_view> pieces,
                           const struct stat* existing) {
    const std::string directory = directoryOf(target);
    const std::string prefix = temporaryPrefix(target);
    removeLeftovers(directory, prefix);

    std::string temporary;
    bool named = false;
    const int fd = openNewFile(directory, prefix, temporary, named);
    if (fd < 0)
        return false;

    bool ok = true;
    if (existing) {
        // Only root can give the file back to another owner; where that fails the new file stays ours.
        if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())
            (void)::fchown(fd, existing->st_uid, existing->st_gid);
        ok = ::fchmod(fd, existing->st_mode & 07777) == 0;
    } else {
        ok = ::fchmod(fd, newFileMode()) == 0;
    }
    for (const std::string_view piece : pieces)
        ok = ok && writeAll(fd, piece);
    ok = ok && ::fsync(fd) == 0;
    if (ok && !named)
        named = ok = nameFile(fd, directory, prefix, temporary);
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        if (named)
            ::unlink(temporary.c_str());
        return false;
    }
    // Makes the rename itself durable. The file is already in place, so a failure here changes nothing.
    const int directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        (void)::fsync(directoryFd);
        ::close(directoryFd);
    }
    return true;
}

} // namespace platform
