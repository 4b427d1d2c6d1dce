// zorvo-alarm-clock-wake MOMENT
//
// Keeps the computer's wake-up alarm set 30 seconds before MOMENT (whole seconds since 1970-01-01 00:00
// UTC), so that a suspended computer wakes in time for Zorvo's Alarm Clock to ring. Setting that alarm
// needs CAP_WAKE_ALARM; this small program is the only one that gets it (the package sets it on this file),
// so the window program never holds more rights than a user's ordinary program.
//
// It holds the timer until it is ended (SIGTERM from the clock, or its parent's death) and uses the right
// only to create and set the timer; then it gives up every capability. When the timer fires, the computer is
// awake and the timer is spent, so it exits with status 0; the clock rings on its own.
//
// Exit status:
//   0  the wake-up time came (at once for a moment less than 30 s away or past), or the parent had already
//      gone before the helper could tie its life to it
//   2  the arguments are not exactly one moment
//   3  no CAP_WAKE_ALARM (one line on standard error says so)
//   4  the system cannot set a wake-up alarm, or another system error

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

namespace {

constexpr int BadArguments = 2;
constexpr int NoCapability = 3;
constexpr int SystemError = 4;

constexpr std::int64_t WakeAhead = 30;
// The last second of the year 9999, the end of the clock's calendar.
constexpr std::int64_t LatestMoment = 253402300799;

// Only plain decimal digits, without sign, blanks or leading zeros, up to the end of the calendar: the
// clock always writes the moment that way, and anything else is a mistake that must not set a timer.
std::optional<std::int64_t> parseMoment(std::string_view text) {
    if (text.empty() || text.size() > 12 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > LatestMoment)
        return std::nullopt;
    return value;
}

// The armed timer keeps working without the right that created and set it (setting it needs the right
// too); nothing else here needs any capability.
// A failure leaves the process with a right it does not use, which is no reason to give up the wake-up.
void dropCapabilities() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    syscall(SYS_capset, &header, data);
}

} // namespace

int main(int argc, char** argv) {
    const pid_t parent = getppid();
    const std::optional<std::int64_t> moment = argc == 2 ? parseMoment(argv[1]) : std::nullopt;
    if (!moment) {
        std::fprintf(stderr, "usage: zorvo-alarm-clock-wake SECONDS_SINCE_1970 (0 to %lld)\n",
                     static_cast<long long>(LatestMoment));
        return BadArguments;
    }

    // A wake-up that outlives the clock would wake the computer for nothing. An ignored or blocked SIGTERM
    // survives exec, so it is made deadly first. If the parent ended before the death signal was in place,
    // the signal will never come.
    std::signal(SIGTERM, SIG_DFL);
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &terminate, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return 0;

    const int timer = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (timer < 0) {
        if (errno == EPERM) {
            std::fprintf(stderr,
                         "zorvo-alarm-clock-wake: no permission to wake the computer (needs CAP_WAKE_ALARM: "
                         "setcap cap_wake_alarm+ep %s)\n",
                         argv[0]);
            return NoCapability;
        }
        std::fprintf(stderr, "zorvo-alarm-clock-wake: this system cannot set a wake-up alarm: %s\n",
                     std::strerror(errno));
        return SystemError;
    }

    // An absolute time on the wall clock follows any later change of the clock, so the wake-up stays 30 s
    // before the moment even when the time is set while the computer sleeps. A zero time would disarm the
    // timer, so a wake-up before 1970-01-01 00:00:01 is made that second, long past: it fires at once.
    itimerspec wake{};
    wake.it_value.tv_sec = static_cast<time_t>(*moment - WakeAhead > 1 ? *moment - WakeAhead : 1);
    if (timerfd_settime(timer, TFD_TIMER_ABSTIME, &wake, nullptr) != 0) {
        std::fprintf(stderr, "zorvo-alarm-clock-wake: cannot set the wake-up alarm: %s\n",
                     std::strerror(errno));
        return SystemError;
    }
    dropCapabilities();

    for (;;) {
        std::uint64_t expirations = 0;
        const ssize_t got = read(timer, &expirations, sizeof expirations);
        if (got == static_cast<ssize_t>(sizeof expirations))
            return 0;
        if (got < 0 && errno != EINTR) {
            std::fprintf(stderr, "zorvo-alarm-clock-wake: waiting for the wake-up alarm: %s\n",
                         std::strerror(errno));
            return SystemError;
        }
    }
}
