#include "platform/runtime/ProfileFile.h"

#include "platform/runtime/AtomicFile.h"
#include "platform/runtime/Text.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kMaxValueBytes = 199;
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

std::vector<Line> splitLines(std::string_view data, std::size_t from) {
    std::vector<Line> lines;
    std::size_t pos = from;
    while (pos < data.size()) {
        Line line;
        line.begin = pos;
        // A plain loop: find_first_of looks each byte up in its set with a call of memchr.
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
        lines.push_back(line);
        pos = line.end;
    }
    return lines;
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

// The parsed file: its bytes, where the text starts (after a UTF-8 byte order mark) and its lines.
struct Profile {
    std::string_view data;
    std::size_t textStart = 0;
    std::vector<Line> lines;

    explicit Profile(std::string_view bytes) : data(bytes) {
        if (data.substr(0, kUtf8Bom.size()) == kUtf8Bom)
            textStart = kUtf8Bom.size();
        lines = splitLines(data, textStart);
    }

    std::string_view textOf(const Line& line) const {
        return data.substr(line.begin, line.textEnd - line.begin);
    }

    // The first line ending in the file, which new lines copy.
    std::string_view lineEnding() const {
        for (const Line& line : lines) {
            if (line.hasEnding())
                return data.substr(line.textEnd, line.end - line.textEnd);
        }
        return kDefaultLineEnding;
    }
};

struct Lookup {
    std::optional<std::size_t> keyLine;
    std::string_view value;
    // The header of the section's first occurrence and the last line of its block that is not blank,
    // where a new key goes. Only filled in when the key was not found.
    std::optional<std::size_t> sectionHeader;
    std::size_t lastFilledLine = 0;
};

// Sections are searched in file order, so the key's first occurrence in any copy of the section wins;
// reading and writing both use this one search, so a write changes exactly the value a read returns.
Lookup findKey(const Profile& profile, std::string_view section, std::string_view key) {
    Lookup found;
    bool inSection = false;
    bool inFirstSection = false;
    for (std::size_t i = 0; i < profile.lines.size(); ++i) {
        const ParsedLine line = parseLine(profile.textOf(profile.lines[i]));
        if (line.kind == LineKind::Section) {
            inSection = sameName(line.name, section);
            inFirstSection = inSection && !found.sectionHeader;
            if (inFirstSection) {
                found.sectionHeader = i;
                found.lastFilledLine = i;
            }
            continue;
        }
        if (inSection && line.kind == LineKind::Key && sameName(line.name, key)) {
            found.keyLine = i;
            found.value = line.value;
            return found;
        }
        if (inFirstSection && line.kind != LineKind::Blank)
            found.lastFilledLine = i;
    }
    return found;
}

bool isContinuationByte(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 when there is none.
std::size_t utf8SequenceLength(std::string_view text) {
    if (text.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            secondLow = 0xA0; // overlong forms
        if (lead == 0xED)
            secondHigh = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90; // overlong forms
        if (lead == 0xF4)
            secondHigh = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < secondLow || second > secondHigh)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuationByte(static_cast<unsigned char>(text[i])))
            return 0;
    }
    return length;
}

// At most kMaxValueBytes bytes. When the cut falls inside a well-formed UTF-8 sequence the whole sequence
// is left out; bytes that are not UTF-8 are simply cut.
std::string_view cutValue(std::string_view value) {
    if (value.size() <= kMaxValueBytes)
        return value;
    const std::size_t cut = kMaxValueBytes;
    if (isContinuationByte(static_cast<unsigned char>(value[cut]))) {
        for (std::size_t back = 1; back <= 3 && back <= cut; ++back) {
            const std::size_t start = cut - back;
            if (isContinuationByte(static_cast<unsigned char>(value[start])))
                continue;
            const std::size_t length = utf8SequenceLength(value.substr(start));
            if (start + length > cut)
                return value.substr(0, start);
            break;
        }
    }
    return value.substr(0, cut);
}

enum class FileRead { Ok, Missing, Failed };

// Reads a whole regular file. Anything else (a directory, a device, a FIFO) is a failure; opening does
// not block on a FIFO.
FileRead readRegularFile(const std::string& path, std::string& bytes, struct stat& status) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return FileRead::Failed;
    }
    bytes.clear();
    if (status.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(status.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return FileRead::Failed;
        }
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return FileRead::Ok;
}

// Follows a chain of symbolic links to the file they name, which need not exist yet. Nothing when the
// chain cannot be followed.
std::optional<std::string> resolveSymlinks(std::string path) {
    for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 0) + 256, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return std::nullopt;
        target.resize(static_cast<std::size_t>(length));
        if (target.front() == '/')
            path = target;
        else
            path = directoryOf(path) + "/" + target;
    }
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

// The file's new content with the key set to the value; every other line keeps its bytes.
std::string withValue(std::string_view old, std::string_view section, std::string_view key,
                      std::string_view value) {
    const Profile profile(old);
    const Lookup found = findKey(profile, section, key);
    const std::string_view ending = profile.lineEnding();
    std::string keyLine;
    keyLine.reserve(key.size() + 1 + value.size());
    keyLine.append(key).append("=").append(value);

    std::string result;
    result.reserve(old.size() + keyLine.size() + section.size() + 8);
    if (found.keyLine) {
        const Line& line = profile.lines[*found.keyLine];
        result.append(old.substr(0, line.begin)).append(keyLine).append(old.substr(line.textEnd));
        return result;
    }
    if (found.sectionHeader) {
        const Line& after = profile.lines[found.lastFilledLine];
        result.append(old.substr(0, after.end));
        if (!after.hasEnding())
            result.append(ending);
        result.append(keyLine);
        const std::string_view rest = old.substr(after.end);
        // A lone CR in front of a line that starts with LF would merge with it into one CR LF ending and
        // swallow that line, so the new line then ends in CR LF.
        if (ending == "\r" && !rest.empty() && rest.front() == '\n')
            result.append(kDefaultLineEnding);
        else
            result.append(ending);
        result.append(rest);
        return result;
    }
    result.append(old);
    if (old.size() > profile.textStart && old.back() != '\n' && old.back() != '\r')
        result.append(ending);
    result.append("[").append(section).append("]").append(ending);
    result.append(keyLine).append(ending);
    return result;
}

} // namespace

std::string readProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view defaultValue, ValueLength length) {
    std::string bytes;
    struct stat status {};
    if (readRegularFile(path, bytes, status) != FileRead::Ok)
        return std::string(defaultValue);
    return profileStringIn(bytes, section, key, defaultValue, length);
}

std::string profileStringIn(std::string_view bytes, std::string_view section, std::string_view key,
                            std::string_view defaultValue, ValueLength length) {
    const Profile profile(bytes);
    const Lookup found = findKey(profile, trimBlanks(section), trimBlanks(key));
    if (!found.keyLine)
        return std::string(defaultValue);
    return std::string(length == ValueLength::Whole ? found.value : cutValue(found.value));
}

bool writeProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    const ProfileValue one{key, value};
    return writeProfileStrings(path, section, std::span(&one, 1));
}

std::optional<std::string> profileWithStrings(std::string_view bytes, std::string_view section,
                                              std::span<const ProfileValue> values) {
    section = trimBlanks(section);
    if (!isWritableSectionName(section))
        return std::nullopt;
    for (const ProfileValue& value : values) {
        if (!isWritableKeyName(trimBlanks(value.key)))
            return std::nullopt;
    }
    std::string updated(bytes);
    for (const auto& [key, value] : values) {
        const std::string_view line = value.substr(0, value.find_first_of(std::string_view("\0\r\n", 3)));
        updated = withValue(updated, section, trimBlanks(key), line);
    }
    return updated;
}

bool writeProfileStrings(const std::string& path, std::string_view section,
                         std::span<const ProfileValue> values) {
    // Names that cannot be written are refused before the file is touched.
    if (!profileWithStrings({}, section, values))
        return false;
    const std::optional<std::string> target = resolveSymlinks(path);
    if (!target)
        return false;
    std::string old;
    struct stat status {};
    const FileRead read = readRegularFile(*target, old, status);
    if (read == FileRead::Failed)
        return false;
    const std::string updated = *profileWithStrings(old, section, values);
    // An unchanged file is left alone: the values are stored already.
    if (read == FileRead::Ok && updated == old)
        return true;
    return replaceFileAtomically(*target, updated, read == FileRead::Ok ? &status : nullptr);
}

} // namespace platform
