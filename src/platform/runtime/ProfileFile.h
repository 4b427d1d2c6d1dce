#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The profile (INI) file: "[section]" header lines, each followed by "key=value" lines. The file is read
// as bytes: lines end in LF, CR LF or a lone CR; a UTF-8 byte order mark at the start is skipped (and
// kept by writes); lines starting with ";" or "#" are comments; blank lines and lines without "=" mean
// nothing. Text after a NUL byte up to the line's end is ignored. Section and key names match without
// regard to ASCII case, and the blanks (spaces and tabs) around a name, inside the brackets and around
// a value are not part of it. Quotation marks are not special: a value is the literal text.
//
// Duplicates: sections are searched in file order and the first line of a matching section that holds
// the key wins, so a key that only a later copy of a section holds is still found. Reads and writes use
// the same search.

// A larger file is neither read nor replaced: nothing that belongs in a profile file comes near it, and
// reading it would take that much memory.
inline constexpr std::size_t MaxProfileFileBytes = std::size_t(64) << 20;

// A profile read once, for looking up several keys: from a file, or from bytes already in memory. Reading
// and lookups take time and memory in proportion to the file, whatever its lines hold.
class ProfileContent {
  public:
    enum class Status {
        Read,
        Missing,
        // Not readable (no permission, not a regular file, larger than MaxProfileFileBytes, a symbolic
        // link that another user owns); problem() says why.
        Unreadable,
    };

    // The file at `path`. Symbolic links are followed only when they belong to this user or to root.
    static ProfileContent read(const std::string& path);
    explicit ProfileContent(std::string bytes) : m_bytes(std::move(bytes)) {}

    Status status() const { return m_status; }
    const std::string& problem() const { return m_problem; }
    // The whole value of the key in the section, with the search described above; nothing when the
    // section or the key is missing (or the file could not be read).
    std::optional<std::string_view> value(std::string_view section, std::string_view key) const;
    // The values of several keys of one section, in their order, found in one pass over the file.
    std::vector<std::optional<std::string_view>> values(std::string_view section,
                                                        std::span<const std::string_view> keys) const;

  private:
    ProfileContent(Status status, std::string problem) : m_status(status), m_problem(std::move(problem)) {}

    std::string m_bytes;
    Status m_status = Status::Read;
    std::string m_problem;
};

// The value of one key of one section, or `defaultValue` when the file (or a readable regular file at
// that path), the section or the key is missing. A key with an empty value gives "". The value is whole,
// however long. Never fails.
std::string readProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view defaultValue);

struct ProfileValue {
    std::string_view key;
    std::string_view value;
};

// Stores several keys of one section, in their order, in one atomic replace of the file: a reader sees all
// of the new values or none of them. The file, the section and each key are created as needed; returns
// true once all are stored. Each value is stored as given (trailing blanks too) up to its first NUL, CR or
// LF, since a line break would end the line. An existing key's line is rewritten as "key=value" with the
// caller's spelling of the key and its own line ending; a new key goes after the last non-blank line of
// the section's first occurrence; a new section is appended at the end of the file. New lines use the
// file's first line ending, CR LF when it has none; a last line without an ending gets one before an
// appended line. Every other byte of the file stays as it was.
//
// The file is replaced atomically (see AtomicFile.h), keeping its permission bits (and, where allowed, its
// owner). A symbolic link of this user's or root's is followed and the file it names is replaced, so the
// link stays; one that another user owns is never followed. Returns false and leaves the old file whole
// when the file cannot be read or replaced (a missing or unwritable directory, a path that is not a
// regular file, a file larger than MaxProfileFileBytes) or when the names cannot be written so that they
// read back: an empty key, a key containing "=" or starting with ";", "#" or "[", a section containing
// "]", or a line break or NUL in either name; then nothing changes.
bool writeProfileStrings(const std::string& path, std::string_view section,
                         std::span<const ProfileValue> values);

// The same read and write on a file's bytes in memory, for checking the format's rules quickly: the value
// the read gives, and the bytes the write stores (nothing when the names cannot be written).
std::string profileStringIn(std::string_view bytes, std::string_view section, std::string_view key,
                            std::string_view defaultValue);
std::optional<std::string> profileWithStrings(std::string_view bytes, std::string_view section,
                                              std::span<const ProfileValue> values);

} // namespace platform
