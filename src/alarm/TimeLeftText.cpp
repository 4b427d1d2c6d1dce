/*
 * Turns a count of seconds into days and a clock time of hours, minutes and seconds.
 */
#include "alarm/TimeLeftText.h"

#include "platform/runtime/Numbers.h"

namespace app {

std::string timeLeftText(int64_t seconds) {
    using platform::wholeNumberText;
    // For 90061 seconds: 90061/86400 = 1 day, (90061/3600)%24 = 1 hour, (90061/60)%60 = 1 minute,
    // 90061%60 = 1 second.
    return wholeNumberText(seconds / 86400) + "    " + wholeNumberText((seconds / 3600) % 24) + ":" +
           wholeNumberText((seconds / 60) % 60) + ":" + wholeNumberText(seconds % 60);
}

} // namespace app
