#pragma once

#include <cstdint>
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

// Division that rounds toward minus infinity, as calendar arithmetic needs for moments before the epoch.
constexpr int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace platform
