// Fuzzes the number conversions and the field validation built on them: no text may crash them, the
// strict and the lenient reading must agree where both read a number, every text they write must read
// back, and a validated field must always hold a number in its range.
#include "alarm/ValidNumber.h"
#include "platform/runtime/Numbers.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool closeTo(double a, double b, double relative) {
    return a == b || std::fabs(a - b) <= relative * std::fmax(std::fabs(a), std::fabs(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const double lenient = platform::lenientNumber(text);
    check(!std::isnan(lenient));

    if (const std::optional<double> strict = platform::strictNumber(text)) {
        check(std::isfinite(*strict));
        check(*strict == lenient);
        const std::string written = platform::doubleText(*strict);
        const std::optional<double> back = platform::strictNumber(written);
        // The largest doubles round up past the range when written with 15 digits.
        if (std::fabs(*strict) < 1e308) {
            check(back.has_value());
            check(closeTo(*back, *strict, 1e-14));
        }
        const float single = static_cast<float>(*strict);
        if (std::isfinite(single)) {
            const std::optional<double> singleBack = platform::strictNumber(platform::singleText(single));
            check(singleBack.has_value());
            check(closeTo(static_cast<float>(*singleBack), single, 1e-6));
        }
        if (const std::optional<int16_t> small = platform::smallInteger(text))
            check(std::fabs(*small - *strict) <= 0.5);
    }

    // The three fields: whatever the text, the validated text reads strictly and lies in range.
    struct Field {
        double lowest, highest;
        bool wholeOnly;
    };
    for (const Field field : {Field{0, 23, true}, Field{0, 59, true}, Field{0, 100000, false}}) {
        const std::string shown =
            platform::singleText(app::validNumber(text, 7, field.lowest, field.highest, field.wholeOnly));
        const std::optional<double> number = platform::strictNumber(shown);
        check(number.has_value());
        check(*number >= field.lowest && *number <= field.highest);
        if (field.wholeOnly)
            check(std::floor(*number) == *number && shown.size() <= 2);
        // A validated text validates to itself, so the nested rewrite ends after one more run.
        check(platform::singleText(
                  app::validNumber(shown, 7, field.lowest, field.highest, field.wholeOnly)) == shown);
    }
    return 0;
}
