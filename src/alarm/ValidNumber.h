#pragma once

#include <string_view>

namespace app {

// The number a field may hold: the text's lenient number when it lies within the bounds (and is whole,
// where only whole numbers are allowed), the fallback otherwise. Never fails.
float validNumber(std::string_view text, double fallback, double lowest, double highest, bool wholeOnly);

} // namespace app
