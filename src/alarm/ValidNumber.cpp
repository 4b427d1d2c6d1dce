#include "alarm/ValidNumber.h"

#include "platform/runtime/Numbers.h"

#include <cmath>

namespace app {

float validNumber(std::string_view text, double fallback, double lowest, double highest, bool wholeOnly) {
    // The comparisons are made in double precision, so a huge number is out of range, not an overflow.
    const double value = platform::lenientNumber(text);
    if (value > highest || value < lowest)
        return static_cast<float>(fallback);
    if (wholeOnly && std::floor(value) != value)
        return static_cast<float>(fallback);
    return static_cast<float>(value);
}

} // namespace app
