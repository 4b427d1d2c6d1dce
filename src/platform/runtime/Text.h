#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Blank characters of the number and date-time texts, which may come from a line of a file.
inline constexpr std::string_view SpacesTabsAndLineBreaks = " \t\r\n";
// Blank characters around names and values on a line of the profile file.
inline constexpr std::string_view SpacesAndTabs = " \t";

// `text` without the characters of `blanks` at either end.
constexpr std::string_view trimBlanks(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A text from outside (a file's value, a path) as it may be shown on a terminal or in a log: control
// characters and bytes that are not well-formed UTF-8 are written as escapes ("\n", "\x1b", "\xc2\x9b" for
// the C1 controls), so no escape sequence reaches the terminal, and a text longer than `limit` characters
// is cut there and marked with "..." and its whole length in bytes.
std::string printableText(std::string_view text, std::size_t limit = 80);

} // namespace platform
