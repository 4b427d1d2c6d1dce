// libFuzzer target for the profile (INI) file store. Each input is a file's bytes, read in memory with
// names taken from the input itself; a copy of it then gets one key written, and the invariants below must
// hold. The file's own reading and replacing are the unit tests' business: through files, each input took
// a few milliseconds.

#include "platform/runtime/ProfileFile.h"

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string kDefault = "\x01<default>";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool sameName(std::string_view a, std::string_view b) {
    a = trimBlanks(a);
    b = trimBlanks(b);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// A name that the store accepts for writing: no line breaks, NULs or the name's own delimiters, and a
// key that does not look like a comment or a header.
std::string writableName(std::string_view raw, bool isKey) {
    std::string name;
    for (char c : raw) {
        if (c == '\r' || c == '\n' || c == '\0' || c == ']' || (isKey && c == '='))
            continue;
        name += c;
    }
    name = std::string(trimBlanks(name));
    if (isKey && (name.empty() || name.front() == ';' || name.front() == '#' || name.front() == '['))
        name.insert(0, "k");
    return name;
}

struct Name {
    std::string section;
    std::string key;
};

// Section and key names as a rough reading of the input sees them; names the store reads differently
// just give the default, which the checks allow. The first four: each is read before and after the write,
// a parse of the whole input each time, and more names an input halved the inputs tried a second.
std::vector<Name> namesIn(std::string_view data) {
    std::vector<Name> names;
    std::string section;
    bool haveSection = false;
    std::size_t pos = 0;
    while (pos < data.size() && names.size() < 4) {
        // A plain loop: find_first_of calls memchr for every byte, which the sanitizer checks each time.
        std::size_t stop = pos;
        while (stop < data.size() && data[stop] != '\r' && data[stop] != '\n')
            ++stop;
        std::string_view line = trimBlanks(data.substr(pos, stop - pos));
        line = line.substr(0, line.find('\0'));
        if (!line.empty() && line.front() == '[' && line.find(']') != std::string_view::npos) {
            section = std::string(line.substr(1, line.find(']') - 1));
            haveSection = true;
        } else if (haveSection && line.find('=') != std::string_view::npos) {
            names.push_back({section, std::string(line.substr(0, line.find('=')))});
        }
        pos = stop + 1;
    }
    return names;
}

// What every read returns: the default, or a value of one line with no blanks around it.
void checkReadValue(const std::string& value) {
    if (value == kDefault)
        return;
    FUZZ_CHECK(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    if (!value.empty()) {
        FUZZ_CHECK(!isBlank(value.front()));
        FUZZ_CHECK(!isBlank(value.back()));
    }
}

// A value written without blanks around it reads back whole.
void checkReadBack(const std::string& written, const std::string& read) {
    FUZZ_CHECK(read == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto read = [](std::string_view bytes, std::string_view section, std::string_view key) {
        return platform::profileStringIn(bytes, section, key, kDefault);
    };
    const auto write = [](std::string_view bytes, std::string_view section, std::string_view key,
                          std::string_view value) {
        const platform::ProfileValue one{key, value};
        const std::optional<std::string> written =
            platform::profileWithStrings(bytes, section, std::span(&one, 1));
        FUZZ_CHECK(written.has_value());
        return *written;
    };

    // Reads with names from the file's own structure and with raw slices of the input.
    const std::vector<Name> names = namesIn(input);
    std::vector<std::string> before;
    for (const Name& name : names) {
        before.push_back(read(input, name.section, name.key));
        checkReadValue(before.back());
    }
    const std::string_view rawSection = input.substr(0, 8);
    const std::string_view rawKey = input.substr(size / 2, 8);
    checkReadValue(read(input, rawSection, rawKey));
    checkReadValue(read(input, "START-UP", "SoundFile"));

    // One write on a copy: the first byte chooses whether it replaces a key the file has or adds a new
    // one, the value comes from the input's tail.
    const unsigned char choice = size > 0 ? data[0] : 0;
    std::string section;
    std::string key;
    if (!names.empty() && (choice & 1)) {
        const Name& target = names[choice / 2 % names.size()];
        section = writableName(target.section, false);
        key = writableName(target.key, true);
    } else {
        section = names.empty() ? writableName(rawSection, false) : writableName(names[0].section, false);
        key = writableName(rawKey, true) + "\x7F"
                                           "new";
    }
    std::string_view valueText = input.substr(size > 300 ? size - 300 : size / 3);
    valueText = valueText.substr(0, valueText.find_first_of(std::string_view("\r\n\0", 3)));
    const std::string value(trimBlanks(valueText));

    const std::string copy = write(input, section, key, value);
    checkReadBack(value, read(copy, section, key));
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (sameName(names[i].section, section) && sameName(names[i].key, key))
            continue;
        FUZZ_CHECK(read(copy, names[i].section, names[i].key) == before[i]);
    }

    // Writing the same value again changes nothing; padding it with blanks reads back the same.
    FUZZ_CHECK(write(copy, section, key, value) == copy);
    checkReadBack(value, read(write(copy, section, key, " " + value + "  \t"), section, key));
    return 0;
}
