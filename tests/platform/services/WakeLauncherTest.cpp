// The wake launcher with the real helper (these tests run as root, as CI does, so the helper has its right).
// What counts is what the system shows: the helper processes that are this process's children and the
// alarm timer each one holds.

#include "platform/services/HelperWakeLauncher.h"

#include "ProcFs.h"
#include "StderrCapture.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::HelperWakeLauncher;
using std::chrono::sys_seconds;
using testing_support::childrenOf;
using testing_support::executableOf;
using testing_support::StderrCapture;
using testing_support::timerFds;

constexpr int PollMs = 10000;
constexpr int ClockRealtimeAlarm = 8;
const std::string Report = "zorvo-alarm-clock: the computer will not wake from suspend for the alarm: ";
const std::string RestartReport = "zorvo-alarm-clock: the computer's wake-up for the alarm stopped: ";

sys_seconds fromNow(long long seconds) {
    return sys_seconds(std::chrono::seconds(std::time(nullptr) + seconds));
}

int count(const std::string& text, const std::string& what) {
    int found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++found;
    return found;
}

class WakeLauncherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(geteuid(), 0u) << "the helper needs CAP_WAKE_ALARM, which root has";
        ASSERT_TRUE(dir.isValid());
    }

    // This process's children, whatever they run.
    static std::vector<pid_t> children() { return childrenOf(getpid()); }

    // The children that run the helper and hold a wake-up timer, with the moment each one's timer stands
    // for (its wake-up plus 30 s).
    struct Helper {
        pid_t pid;
        long long moment;
    };
    static std::vector<Helper> helpers() {
        std::vector<Helper> found;
        const long long now = std::time(nullptr);
        for (const pid_t pid : children()) {
            if (executableOf(pid) != fs::canonical(ALARM_WAKE_HELPER).string())
                continue;
            for (const auto& timer : timerFds(pid))
                if (timer.clockId == ClockRealtimeAlarm && timer.settimeFlags == 1)
                    found.push_back({pid, now + timer.secondsLeft + 30});
        }
        return found;
    }

    // Waits until exactly one helper holds a timer for `moment` (to a second) and nothing else runs.
    std::optional<pid_t> theOneHelperFor(sys_seconds moment) {
        std::optional<pid_t> pid;
        const long long expected = moment.time_since_epoch().count();
        const bool came = QTest::qWaitFor(
            [&] {
                const std::vector<Helper> now = helpers();
                if (now.size() == 1 && children().size() == 1 && now.front().moment >= expected - 2 &&
                    now.front().moment <= expected)
                    pid = now.front().pid;
                return pid.has_value();
            },
            PollMs);
        return came ? pid : std::nullopt;
    }

    static bool waitForNoChildren() {
        return QTest::qWaitFor([] { return children().empty(); }, PollMs);
    }

    std::string wrapper(const std::string& body) {
        const std::string path = dir.filePath("helper.sh").toStdString();
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms(0755));
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(WakeLauncherTest, OneHelperHoldsTheArmedMomentUntilDisarmOrTheEnd) {
    StderrCapture error;
    auto launcher = std::make_unique<HelperWakeLauncher>(ALARM_WAKE_HELPER);
    const sys_seconds first = fromNow(3600);
    launcher->arm(first);
    const std::optional<pid_t> firstHelper = theOneHelperFor(first);
    ASSERT_TRUE(firstHelper);

    launcher->arm(first);
    ASSERT_EQ(children(), std::vector<pid_t>{*firstHelper}) << "the same moment started another helper";

    const sys_seconds second = fromNow(7200);
    launcher->arm(second);
    const std::optional<pid_t> secondHelper = theOneHelperFor(second);
    ASSERT_TRUE(secondHelper) << "the new moment did not replace the old";
    EXPECT_NE(*secondHelper, *firstHelper);

    launcher->disarm();
    EXPECT_TRUE(waitForNoChildren());
    launcher->disarm();

    launcher->arm(second);
    ASSERT_TRUE(theOneHelperFor(second)) << "arming again after disarm";
    launcher.reset();
    EXPECT_TRUE(children().empty()) << "the helper outlived the launcher";
    EXPECT_EQ(error.text(), "");
}

TEST_F(WakeLauncherTest, MomentsBefore1970OrAfter9999SetNothing) {
    StderrCapture error;
    HelperWakeLauncher launcher(ALARM_WAKE_HELPER);
    const sys_seconds armed = fromNow(3600);
    launcher.arm(armed);
    ASSERT_TRUE(theOneHelperFor(armed));

    for (const long long outside : {-1LL, 253402300800LL}) {
        launcher.arm(sys_seconds(std::chrono::seconds(outside)));
        EXPECT_TRUE(waitForNoChildren()) << outside;
    }
    EXPECT_EQ(error.text(), "");
    launcher.arm(sys_seconds(std::chrono::seconds(253402300799)));
    EXPECT_EQ(children().size(), 1u) << "the last second of 9999";
}

TEST_F(WakeLauncherTest, AHelperWhoseWakeUpCameEndsQuietlyAndTheSameMomentStartsNoOther) {
    StderrCapture error;
    HelperWakeLauncher launcher(ALARM_WAKE_HELPER);
    int wakeUps = 0;
    launcher.onWakeUp = [&wakeUps] { ++wakeUps; };
    const sys_seconds soon = fromNow(10); // its wake-up was 20 s ago
    launcher.arm(soon);
    EXPECT_TRUE(waitForNoChildren());
    EXPECT_TRUE(QTest::qWaitFor([&] { return wakeUps > 0; }, PollMs));
    EXPECT_EQ(wakeUps, 1) << "the wake-up time is told when the helper ends with it";
    launcher.arm(soon);
    EXPECT_TRUE(children().empty());

    // A helper that is ended before its wake-up time tells nothing.
    const sys_seconds later = fromNow(3600);
    launcher.arm(later);
    EXPECT_TRUE(theOneHelperFor(later));
    launcher.arm(fromNow(7200));
    launcher.disarm();
    EXPECT_TRUE(waitForNoChildren());
    QTest::qWait(100);
    EXPECT_EQ(wakeUps, 1);
    EXPECT_EQ(error.text(), "");
}

// A helper killed before its wake-up time (by a user's kill, or an out-of-memory killer) is started again
// for the same moment, with one line; otherwise the computer would not wake for that alarm.
TEST_F(WakeLauncherTest, AKilledHelperIsStartedAgainWhileTheMomentIsSet) {
    const std::string killedOnce = dir.filePath("killed-once").toStdString();
    const std::string path = wrapper("if [ ! -e '" + killedOnce + "' ]; then touch '" + killedOnce +
                                     "'; kill -KILL $$; fi\nexec " + ALARM_WAKE_HELPER + " \"$@\"");
    StderrCapture error;
    HelperWakeLauncher launcher(path);
    const sys_seconds moment = fromNow(3600);
    launcher.arm(moment);
    ASSERT_TRUE(theOneHelperFor(moment)) << "the killed helper was not started again";
    const std::string text = error.text();
    EXPECT_EQ(text.rfind(RestartReport, 0), 0u) << text;
    EXPECT_NE(text.find("was ended from outside; it is set again while the alarm is armed"),
              std::string::npos)
        << text;
    EXPECT_EQ(count(text, "\n"), 1) << text;

    // Disarmed, a helper that ends is not started again.
    launcher.disarm();
    EXPECT_TRUE(waitForNoChildren());
    QTest::qWait(1500);
    EXPECT_TRUE(children().empty());
}

// ---- A helper that cannot work: one line, and no more tries when they would fail the same way ----

struct FailureCase {
    const char* name;
    // A shell command that runs in the helper's place; a missing path when null; no path at all (the
    // program's own place unknown) when empty.
    const char* helper;
    const char* said; // in the line on standard error
    bool triesAgain;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& param) {
    return out << param.name;
}

class Failure : public WakeLauncherTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failure, ReportsOnceAndTheClockGoesOn) {
    const FailureCase& param = GetParam();
    std::string path = dir.filePath("missing-helper").toStdString();
    if (param.helper && *param.helper == '\0') {
        path.clear();
    } else if (param.helper) {
        std::string body = param.helper;
        if (const std::size_t at = body.find("HELPER"); at != std::string::npos)
            body.replace(at, 6, ALARM_WAKE_HELPER);
        path = wrapper(body);
    }

    // A decoy first in PATH: the program that gets the right to wake the computer is never looked up there.
    const std::string decoyDir = dir.filePath("path").toStdString();
    const std::string decoyRan = dir.filePath("decoy-ran").toStdString();
    fs::create_directory(decoyDir);
    std::ofstream(decoyDir + "/zorvo-alarm-clock-wake") << "#!/bin/sh\ntouch '" << decoyRan << "'\n";
    fs::permissions(decoyDir + "/zorvo-alarm-clock-wake", fs::perms(0755));
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (decoyDir + ":" + oldPath).c_str(), 1);

    StderrCapture error;
    HelperWakeLauncher launcher(path);
    int wakeUps = 0;
    launcher.onWakeUp = [&wakeUps] { ++wakeUps; };
    launcher.arm(fromNow(3600));
    const bool reported =
        QTest::qWaitFor([&] { return error.text().find('\n') != std::string::npos; }, PollMs);
    const bool ended = waitForNoChildren();
    for (long long later : {7200, 10800}) {
        launcher.arm(fromNow(later));
        EXPECT_EQ(!children().empty(), param.triesAgain);
        EXPECT_TRUE(waitForNoChildren());
    }
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(reported);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(fs::exists(decoyRan));
    const std::string text = error.text();
    EXPECT_EQ(text.rfind(param.triesAgain ? RestartReport : Report, 0), 0u) << text;
    EXPECT_NE(text.find(param.said), std::string::npos) << text;
    EXPECT_EQ(count(text, "\n"), 1) << text;
    EXPECT_EQ(wakeUps, 0) << "a failed helper told of a wake-up";
}

INSTANTIATE_TEST_SUITE_P(
    WakeLauncher, Failure,
    ::testing::Values(FailureCase{"WithoutTheRight", "exec setpriv --bounding-set=-wake_alarm HELPER \"$@\"",
                                  "CAP_WAKE_ALARM", false},
                      FailureCase{"HelperMissing", nullptr, "cannot start", false},
                      FailureCase{"ProgramPlaceUnknown", "", "cannot find zorvo-alarm-clock-wake", false},
                      FailureCase{"HelperFails", "echo 'the system says no' >&2; exit 4",
                                  "the system says no", true},
                      FailureCase{"HelperKilled", "kill -KILL $$", "was ended from outside", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
