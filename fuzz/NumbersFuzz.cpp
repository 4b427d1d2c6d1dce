// Fuzzes the number conversions and the field validation built on them: no text may crash them, the
// strict and the lenient reading must agree where both read a number, every text they write must read
// back, and a validated field must always hold a number in its range.
#include "alarm/ValidNumber.h"
#include "platform/runtime/Numbers.h"

#include "FuzzCheck.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Says which check failed before ending, so that a crash's report names it.
namespace {

bool closeTo(double a, double b, double relative) {
    return a == b || std::fabs(a - b) <= relative * std::fmax(std::fabs(a), std::fabs(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const double lenient = platform::lenientNumber(text);
    FUZZ_CHECK(!std::isnan(lenient));

    if (const std::optional<double> strict = platform::strictNumber(text)) {
        FUZZ_CHECK(std::isfinite(*strict));
        FUZZ_CHECK(*strict == lenient);
        const std::string written = platform::doubleText(*strict);
        const std::optional<double> back = platform::strictNumber(written);
        // The largest doubles round up past the range when written with 15 digits.
        if (std::fabs(*strict) < 1e308) {
            FUZZ_CHECK(back.has_value());
            FUZZ_CHECK(closeTo(*back, *strict, 1e-14));
        }
        const float single = static_cast<float>(*strict);
        if (std::isfinite(single)) {
            const std::optional<double> singleBack = platform::strictNumber(platform::singleText(single));
            FUZZ_CHECK(singleBack.has_value());
            FUZZ_CHECK(closeTo(static_cast<float>(*singleBack), single, 1e-6));
        }
        if (const std::optional<int16_t> small = platform::smallInteger(text))
            FUZZ_CHECK(std::fabs(*small - *strict) <= 0.5);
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
        FUZZ_CHECK(number.has_value());
        FUZZ_CHECK(*number >= field.lowest && *number <= field.highest);
        if (field.wholeOnly)
            FUZZ_CHECK(std::floor(*number) == *number && shown.size() <= 2);
        // A validated text validates to itself, so the nested rewrite ends after one more run.
        FUZZ_CHECK(platform::singleText(
                       app::validNumber(shown, 7, field.lowest, field.highest, field.wholeOnly)) == shown);
    }
    return 0;
}
