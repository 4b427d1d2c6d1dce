#pragma once

#include <cstdint>
#include <string>

namespace app {

// Days, four blanks, then hours:minutes:seconds. Division truncates toward zero and remainders take the
// sign of the count, so a negative count shows "-" on every field that is not zero.
std::string timeLeftText(int64_t seconds);

} // namespace app
