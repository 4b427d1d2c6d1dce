#include "platform/runtime/ProfileFile.h"

#include "platform/runtime/AtomicFile.h"
#include "platform/runtime/Paths.h"
#include "platform/runtime/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kDefaultLineEnding = "\r\n";
// More links than this in a row is treated as a loop, as the kernel does.
constexpr int kMaxSymlinkHops = 40;

std::string_view trimBlanks(std::string_view text) {
    return platform::trimBlanks(text, SpacesAndTabs);
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// One physical line: its text [begin, textEnd) and its line ending [textEnd, end), which is empty for a
// last line that has none. LF, CR LF and a lone CR all end a line.
struct Line {
    std::size_t begin = 0;
    std::size_t textEnd = 0;
    std::size_t end = 0;

    bool hasEnding() const { return end > textEnd; }
};

// The line that starts at `pos`, which is before the end of `data`. Lines are found one at a time, so
// that no list of them is ever kept: a file of empty lines would need many times its own size.
Line lineAt(std::string_view data, std::size_t pos) {
    Line line;
    line.begin = pos;
    // A plain loop: string_view's find_first_of looks each byte up in the set with a call of its own,
    // several times slower on a file of many megabytes.
    std::size_t stop = pos;
    while (stop < data.size() && data[stop] != '\r' && data[stop] != '\n')
        ++stop;
    if (stop == data.size()) {
        line.textEnd = line.end = data.size();
    } else {
        line.textEnd = stop;
        line.end = stop + 1;
        if (data[stop] == '\r' && stop + 1 < data.size() && data[stop + 1] == '\n')
            line.end = stop + 2;
    }
    return line;
}

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;
    std::string_view value;
};

// What one line means. A NUL byte ends the line's meaningful text. Lines that are neither a section
// header nor "key=value" (including "[name" without its bracket and "=value" without a key) are kept
// but mean nothing.
ParsedLine parseLine(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    const std::string_view body = trimBlanks(text);
    if (body.empty())
        return {LineKind::Blank, {}, {}};
    if (body.front() == ';' || body.front() == '#')
        return {LineKind::Comment, {}, {}};
    if (body.front() == '[') {
        const std::size_t close = body.find(']');
        if (close == std::string_view::npos)
            return {LineKind::Other, {}, {}};
        return {LineKind::Section, trimBlanks(body.substr(1, close - 1)), {}};
    }
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos)
        return {LineKind::Other, {}, {}};
    const std::string_view name = trimBlanks(body.substr(0, equals));
    if (name.empty())
        return {LineKind::Other, {}, {}};
    return {LineKind::Key, name, trimBlanks(body.substr(equals + 1))};
}

// The file's bytes and where the text starts (after a UTF-8 byte order mark).
struct Profile {
    std::string_view data;
    std::size_t textStart = 0;

    explicit Profile(std::string_view bytes) : data(bytes) {
        if (data.substr(0, kUtf8Bom.size()) == kUtf8Bom)
            textStart = kUtf8Bom.size();
    }

    std::string_view textOf(const Line& line) const {
        return data.substr(line.begin, line.textEnd - line.begin);
    }

    // The first line ending in the file, which new lines copy.
    std::string_view lineEnding() const {
        for (std::size_t pos = textStart; pos < data.size();) {
            const Line line = lineAt(data, pos);
            if (line.hasEnding())
                return data.substr(line.textEnd, line.end - line.textEnd);
            pos = line.end;
        }
        return kDefaultLineEnding;
    }
};

struct Lookup {
    std::optional<Line> keyLine;
    std::string_view value;
};

// Where the keys of one section are, found in one pass over the file. Sections are searched in file
// order, so a key's first occurrence in any copy of the section wins; reading and writing both use this
// one search, so a write changes exactly the value a read returns.
struct SectionLookup {
    std::vector<Lookup> keys;
    // The header of the section's first occurrence and the last line of its block that is not blank,
    // where a new key goes.
    std::optional<Line> sectionHeader;
    Line lastFilledLine;
};

SectionLookup findKeys(const Profile& profile, std::string_view section,
                       std::span<const std::string_view> keys) {
    SectionLookup found;
    found.keys.resize(keys.size());
    std::size_t missing = keys.size();
    bool inSection = false;
    bool inFirstSection = false;
    for (std::size_t pos = profile.textStart; pos < profile.data.size();) {
        const Line lineBounds = lineAt(profile.data, pos);
        pos = lineBounds.end;
        const ParsedLine line = parseLine(profile.textOf(lineBounds));
        if (line.kind == LineKind::Section) {
            inSection = sameName(line.name, section);
            inFirstSection = inSection && !found.sectionHeader;
            if (inFirstSection) {
                found.sectionHeader = lineBounds;
                found.lastFilledLine = lineBounds;
            }
            continue;
        }
        if (inFirstSection && line.kind != LineKind::Blank)
            found.lastFilledLine = lineBounds;
        if (!inSection || line.kind != LineKind::Key)
            continue;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!found.keys[i].keyLine && sameName(line.name, keys[i])) {
                found.keys[i] = {lineBounds, line.value};
                --missing;
            }
        }
        // Where a new key would go matters only while a key is missing.
        if (missing == 0)
            break;
    }
    return found;
}

enum class FileRead { Ok, Missing, Failed };

// Reads a whole regular file of at most MaxProfileFileBytes. Anything else (a directory, a device, a
// FIFO, a larger file) is a failure, with the reason in `problem`; opening does not block on a FIFO, and
// a symbolic link is not followed.
FileRead readRegularFile(const std::string& path, std::string& bytes, struct stat& status,
                         std::string& problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return FileRead::Missing;
        problem = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
        return FileRead::Failed;
    }
    const auto fail = [&](std::string why) {
        ::close(fd);
        problem = std::move(why);
        return FileRead::Failed;
    };
    if (::fstat(fd, &status) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return fail(S_ISDIR(status.st_mode) ? "a folder, not a file" : "not a regular file");
    const auto tooLarge = "larger than " + std::to_string(MaxProfileFileBytes >> 20) + " MB";
    if (static_cast<std::uint64_t>(status.st_size) > MaxProfileFileBytes)
        return fail(tooLarge);
    // One byte more than the file's size is asked for, to see whether it grew meanwhile; only then does
    // the buffer grow.
    bytes.clear();
    bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > MaxProfileFileBytes)
                return fail(tooLarge);
            bytes.resize(std::min(MaxProfileFileBytes + 1, bytes.size() * 2));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(std::strerror(errno));
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(filled);
    return FileRead::Ok;
}

// Follows a chain of symbolic links to the file they name, which need not exist yet. A link is followed
// only when this user or root owns it: a link planted by another user in a folder it can write must not
// lead the clock to read or replace one of this user's files. Nothing, with the reason in `problem`,
// when the chain cannot be followed.
std::optional<std::string> resolveSymlinks(std::string path, std::string& problem) {
    for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
        struct stat status = {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        if (status.st_uid != ::geteuid() && status.st_uid != 0) {
            problem =
                "a symbolic link that belongs to another user (uid " + std::to_string(status.st_uid) + ")";
            return std::nullopt;
        }
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 0) + 256, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
            problem = "a symbolic link that cannot be read";
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(length));
        if (target.front() == '/')
            path = target;
        else
            path = directoryOf(path) + "/" + target;
    }
    problem = "too many levels of symbolic links";
    return std::nullopt;
}

bool isWritableSectionName(std::string_view section) {
    return section.find_first_of(std::string_view("]\r\n\0", 4)) == std::string_view::npos;
}

// A key must read back as itself: not empty, no "=" or line break, and not starting like a comment or a
// section header.
bool isWritableKeyName(std::string_view key) {
    if (key.empty() || key.front() == ';' || key.front() == '#' || key.front() == '[')
        return false;
    return key.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos;
}

// The file's new content with the keys set to the values, as pieces to be written one after another:
// every other line keeps its bytes. The keys are distinct (without regard to case). The result is what
// writing the keys one by one, in their order, would give.
struct NewContent {
    std::vector<std::string_view> pieces;
    std::vector<std::string> keyLines;
    bool changed = false;
};

NewContent withValues(std::string_view old, std::string_view section, std::span<const std::string_view> keys,
                      std::span<const std::string_view> values) {
    const Profile profile(old);
    const SectionLookup found = findKeys(profile, section, keys);
    const std::string_view ending = profile.lineEnding();
    NewContent content;
    content.keyLines.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string keyLine;
        keyLine.reserve(keys[i].size() + 1 + values[i].size());
        keyLine.append(keys[i]).append("=").append(values[i]);
        content.keyLines.push_back(std::move(keyLine));
    }

    // Existing keys are rewritten in place, in file order; missing ones go after the section's last
    // filled line, or into a new section at the end.
    struct Replacement {
        Line line;
        std::size_t key;
    };
    std::vector<Replacement> replacements;
    std::vector<std::size_t> added;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (found.keys[i].keyLine) {
            replacements.push_back({*found.keys[i].keyLine, i});
            content.changed =
                content.changed || profile.textOf(*found.keys[i].keyLine) != content.keyLines[i];
        } else {
            added.push_back(i);
        }
    }
    content.changed = content.changed || !added.empty();
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.line.begin < b.line.begin; });

    auto& pieces = content.pieces;
    std::size_t copied = 0;
    const auto copyUpTo = [&](std::size_t to) {
        if (to > copied)
            pieces.push_back(old.substr(copied, to - copied));
        copied = std::max(copied, to);
    };
    const auto insertAfter = [&](const Line& after) {
        copyUpTo(after.end);
        if (!after.hasEnding())
            pieces.push_back(ending);
        // A lone CR in front of a line that starts with LF would merge with it into one CR LF ending and
        // swallow that line, so the new lines then end in CR LF.
        const std::string_view rest = old.substr(after.end);
        const std::string_view newEnding =
            ending == "\r" && !rest.empty() && rest.front() == '\n' ? kDefaultLineEnding : ending;
        for (const std::size_t i : added)
            pieces.insert(pieces.end(), {std::string_view(content.keyLines[i]), newEnding});
    };
    bool inserted = added.empty() || !found.sectionHeader;
    for (const Replacement& replacement : replacements) {
        if (!inserted && found.lastFilledLine.end <= replacement.line.begin) {
            insertAfter(found.lastFilledLine);
            inserted = true;
        }
        copyUpTo(replacement.line.begin);
        pieces.push_back(content.keyLines[replacement.key]);
        copied = replacement.line.textEnd;
    }
    if (!inserted)
        insertAfter(found.lastFilledLine);
    copyUpTo(old.size());
    if (!added.empty() && !found.sectionHeader) {
        if (old.size() > profile.textStart && old.back() != '\n' && old.back() != '\r')
            pieces.push_back(ending);
        pieces.insert(pieces.end(), {std::string_view("["), section, std::string_view("]"), ending});
        for (const std::size_t i : added)
            pieces.insert(pieces.end(), {std::string_view(content.keyLines[i]), ending});
    }
    return content;
}

} // namespace

ProfileContent ProfileContent::read(const std::string& path) {
    std::string problem;
    const std::optional<std::string> target = resolveSymlinks(path, problem);
    if (!target)
        return ProfileContent(Status::Unreadable, problem);
    std::string bytes;
    struct stat status = {};
    switch (readRegularFile(*target, bytes, status, problem)) {
    case FileRead::Ok:
        return ProfileContent(std::move(bytes));
    case FileRead::Missing:
        return ProfileContent(Status::Missing, {});
    case FileRead::Failed:
        break;
    }
    return ProfileContent(Status::Unreadable, problem);
}

std::optional<std::string_view> ProfileContent::value(std::string_view section, std::string_view key) const {
    const std::string_view keys[] = {key};
    return values(section, keys).front();
}

std::vector<std::optional<std::string_view>>
ProfileContent::values(std::string_view section, std::span<const std::string_view> keys) const {
    std::vector<std::optional<std::string_view>> found(keys.size());
    if (m_status != Status::Read)
        return found;
    std::vector<std::string_view> trimmed;
    for (const std::string_view key : keys)
        trimmed.push_back(trimBlanks(key));
    const SectionLookup lookup = findKeys(Profile(m_bytes), trimBlanks(section), trimmed);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (lookup.keys[i].keyLine)
            found[i] = lookup.keys[i].value;
    }
    return found;
}

std::string readProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view defaultValue) {
    const ProfileContent content = ProfileContent::read(path);
    const std::optional<std::string_view> value = content.value(section, key);
    if (!value)
        return std::string(defaultValue);
    return std::string(*value);
}

namespace {

// The keys to write, trimmed and each once (a key given twice is written once, with its last spelling and
// value, where its first write put it), with their values up to a line break; nothing when a name cannot
// be written.
struct PreparedValues {
    std::string_view section;
    std::vector<std::string_view> keys;
    std::vector<std::string_view> lines;
};

std::optional<PreparedValues> prepare(std::string_view section, std::span<const ProfileValue> values) {
    PreparedValues prepared;
    prepared.section = trimBlanks(section);
    if (!isWritableSectionName(prepared.section))
        return std::nullopt;
    for (const ProfileValue& value : values) {
        const std::string_view key = trimBlanks(value.key);
        if (!isWritableKeyName(key))
            return std::nullopt;
        const std::string_view line =
            value.value.substr(0, value.value.find_first_of(std::string_view("\0\r\n", 3)));
        const auto same = std::find_if(prepared.keys.begin(), prepared.keys.end(),
                                       [&](std::string_view k) { return sameName(k, key); });
        if (same != prepared.keys.end()) {
            *same = key;
            prepared.lines[static_cast<std::size_t>(same - prepared.keys.begin())] = line;
        } else {
            prepared.keys.push_back(key);
            prepared.lines.push_back(line);
        }
    }
    return prepared;
}

} // namespace

std::string profileStringIn(std::string_view bytes, std::string_view section, std::string_view key,
                            std::string_view defaultValue) {
    const ProfileContent content{std::string(bytes)};
    const std::optional<std::string_view> value = content.value(section, key);
    if (!value)
        return std::string(defaultValue);
    return std::string(*value);
}

std::optional<std::string> profileWithStrings(std::string_view bytes, std::string_view section,
                                              std::span<const ProfileValue> values) {
    const std::optional<PreparedValues> prepared = prepare(section, values);
    if (!prepared)
        return std::nullopt;
    const NewContent content = withValues(bytes, prepared->section, prepared->keys, prepared->lines);
    std::string updated;
    for (const std::string_view piece : content.pieces)
        updated.append(piece);
    return updated;
}

bool writeProfileStrings(const std::string& path, std::string_view section,
                         std::span<const ProfileValue> values) {
    const std::optional<PreparedValues> prepared = prepare(section, values);
    if (!prepared)
        return false;
    const auto& [trimmedSection, keys, lines] = *prepared;
    std::string problem;
    const std::optional<std::string> target = resolveSymlinks(path, problem);
    if (!target)
        return false;
    std::string old;
    struct stat status = {};
    const FileRead read = readRegularFile(*target, old, status, problem);
    if (read == FileRead::Failed)
        return false;
    const NewContent content = withValues(old, trimmedSection, keys, lines);
    // An unchanged file is left alone: the values are stored already.
    if (read == FileRead::Ok && !content.changed)
        return true;
    return replaceFileAtomically(*target, content.pieces, read == FileRead::Ok ? &status : nullptr);
}

} // namespace platform
