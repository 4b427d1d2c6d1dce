// Fuzzes the reading of date-time texts and the writing of date-time values: a text that reads must
// read back to the same second after being written, and any moment in the calendar's range must survive
// a trip through its text.
#include "platform/runtime/DateTime.h"

#include "FuzzCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Says which check failed before ending, so that a crash's report names it.
namespace {} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const std::optional<platform::DateTime> value = platform::parseDateTime(text)) {
        const std::string written = platform::dateTimeText(*value);
        const std::optional<platform::DateTime> back = platform::parseDateTime(written);
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(back->epochSeconds() == value->epochSeconds());
        FUZZ_CHECK(platform::dateTimeText(*back) == written);
    }

    // The first eight bytes as a moment between the years 100 and 9999.
    if (size >= 8) {
        int64_t raw = 0;
        std::memcpy(&raw, data, sizeof raw);
        const int64_t first = platform::DateTime::fromFields(100, 1, 1).epochSeconds();
        const int64_t last = platform::DateTime::fromFields(9999, 12, 31, 23, 59, 59).epochSeconds();
        const int64_t span = last - first + 1;
        const int64_t seconds = first + ((raw % span) + span) % span;
        const platform::DateTime moment = platform::DateTime::fromEpochSeconds(seconds);
        const std::optional<platform::DateTime> back =
            platform::parseDateTime(platform::dateTimeText(moment));
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(back->epochSeconds() == seconds);
        FUZZ_CHECK(platform::secondsBetween(moment, moment.addMinutes(90)) == 5400);
        FUZZ_CHECK(back->hour() == moment.hour() && back->minute() == moment.minute() &&
                   back->second() == moment.second());
    }
    return 0;
}
