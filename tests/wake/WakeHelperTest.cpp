// The wake helper, run as the package runs it: as root, or as a user with the capability on the file. The
// tests read its timer and capabilities from /proc and end its parent to see it go. They need root, as CI
// has, to set file capabilities and to change user.

#include "ProcFs.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::childrenOf;
using testing_support::procStatus;
using testing_support::TimerFdInfo;
using testing_support::timerFds;

constexpr int ClockRealtimeAlarm = 8; // CLOCK_REALTIME_ALARM
constexpr int TimerAbsolute = 1;      // TFD_TIMER_ABSTIME
constexpr long long LatestMoment = 253402300799;
// The kernel's timers end in April 2262; a later wake-up is set at about that time.
constexpr long long LatestKernelTime = 9223372036;

// Polls `done` every 10 ms for up to 10 s.
template <typename Predicate> bool pollFor(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

enum class RunAs {
    Root,
    RootWithoutTheCapability, // dropped from the bounding set, so not even root has it
    NobodyWithFileCapability, // what the package's setcap gives every user
    Nobody,
};

std::ostream& operator<<(std::ostream& out, RunAs who) {
    switch (who) {
    case RunAs::Root:
        return out << "root";
    case RunAs::RootWithoutTheCapability:
        return out << "root without CAP_WAKE_ALARM";
    case RunAs::NobodyWithFileCapability:
        return out << "nobody, the file having CAP_WAKE_ALARM";
    case RunAs::Nobody:
        return out << "nobody";
    }
    return out;
}

struct Finished {
    int exitCode = -1;
    std::string standardOutput;
    std::string standardError;
};

class WakeHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(geteuid(), 0u) << "these tests change user and set file capabilities, which needs root";
        ASSERT_TRUE(dir.isValid());
        // Orphans of our children come to us, so the helper's end can be waited for and its cause seen.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        // The build directory may not be open to other users; a copy in a readable directory is.
        fs::permissions(dir.path().toStdString(), fs::perms(0755));
        plainHelper = dir.filePath("zorvo-alarm-clock-wake").toStdString();
        fs::copy_file(ALARM_WAKE_HELPER, plainHelper);
        capableHelper = dir.filePath("capable/zorvo-alarm-clock-wake").toStdString();
        fs::create_directory(fs::path(capableHelper).parent_path());
        fs::permissions(fs::path(capableHelper).parent_path(), fs::perms(0755));
        fs::copy_file(ALARM_WAKE_HELPER, capableHelper);
    }

    void TearDown() override {
        for (const pid_t pid : started)
            kill(pid, SIGKILL);
        for (const pid_t pid : started)
            waitpid(pid, nullptr, 0);
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // The command line that runs the helper with `arguments` as `who`.
    std::vector<std::string> command(RunAs who, const std::vector<std::string>& arguments) {
        std::vector<std::string> line;
        const std::vector<std::string> asNobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                                   "--clear-groups"};
        switch (who) {
        case RunAs::Root:
            line = {plainHelper};
            break;
        case RunAs::RootWithoutTheCapability:
            line = {"setpriv", "--bounding-set=-wake_alarm", plainHelper};
            break;
        case RunAs::NobodyWithFileCapability:
            setCapability();
            line = asNobody;
            line.push_back(capableHelper);
            break;
        case RunAs::Nobody:
            line = asNobody;
            line.push_back(plainHelper);
            break;
        }
        line.insert(line.end(), arguments.begin(), arguments.end());
        return line;
    }

    void setCapability() {
        QProcess setcap;
        setcap.start("setcap", {"cap_wake_alarm+ep", QString::fromStdString(capableHelper)});
        setcap.waitForFinished();
        ASSERT_EQ(setcap.exitCode(), 0) << setcap.readAllStandardError().toStdString();
    }

    // Runs the helper to its end (at most 10 s).
    Finished run(RunAs who, const std::vector<std::string>& arguments) {
        const std::vector<std::string> line = command(who, arguments);
        QStringList rest;
        for (std::size_t i = 1; i < line.size(); ++i)
            rest << QString::fromStdString(line[i]);
        QProcess process;
        process.start(QString::fromStdString(line[0]), rest);
        Finished result;
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the helper still ran after 10 s";
            return result;
        }
        if (process.exitStatus() == QProcess::NormalExit)
            result.exitCode = process.exitCode();
        result.standardOutput = process.readAllStandardOutput().toStdString();
        result.standardError = process.readAllStandardError().toStdString();
        return result;
    }

    struct Family {
        pid_t parent = 0;
        pid_t helper = 0;
    };

    // Starts the helper as the child of a stand-in parent process that does nothing but wait, so that the
    // test can end the parent. With `parentShunsSigterm` the parent ignores and blocks SIGTERM first, which
    // the helper inherits through exec.
    Family startUnderParent(RunAs who, long long moment, bool parentShunsSigterm = false) {
        const std::vector<std::string> line = command(who, {std::to_string(moment)});
        std::vector<char*> argv;
        for (const std::string& word : line)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        const std::string program = line[0][0] == '/' ? line[0] : "/usr/bin/" + line[0];

        int report[2];
        if (pipe(report) != 0)
            return {};
        Family family;
        family.parent = fork();
        if (family.parent == 0) {
            // Only async-signal-safe calls from here on: the test process has other threads.
            if (parentShunsSigterm) {
                signal(SIGTERM, SIG_IGN);
                sigset_t terminate;
                sigemptyset(&terminate);
                sigaddset(&terminate, SIGTERM);
                sigprocmask(SIG_BLOCK, &terminate, nullptr);
            }
            const pid_t helper = fork();
            if (helper == 0) {
                execv(program.c_str(), argv.data());
                _exit(127);
            }
            [[maybe_unused]] const ssize_t written = write(report[1], &helper, sizeof helper);
            for (;;)
                pause();
        }
        close(report[1]);
        started.push_back(family.parent);
        if (read(report[0], &family.helper, sizeof family.helper) != sizeof family.helper)
            family.helper = 0;
        close(report[0]);
        if (family.helper > 0)
            started.push_back(family.helper);
        return family;
    }

    // The helper's one timer once it is set, or nothing when it did not set one within 10 s.
    static std::optional<TimerFdInfo> armedTimer(pid_t helper) {
        std::optional<TimerFdInfo> armed;
        pollFor([&] {
            const std::vector<TimerFdInfo> timers = timerFds(helper);
            if (timers.size() == 1 && timers.front().settimeFlags == TimerAbsolute)
                armed = timers.front();
            return armed || !procStatus(helper, "State") || procStatus(helper, "State")->front() == 'Z';
        });
        return armed;
    }

    // How the process ended, once it has (we are its parent or its subreaper), within 10 s.
    std::optional<int> waitForEnd(pid_t pid) {
        std::optional<int> status;
        pollFor([&] {
            int raw = 0;
            if (waitpid(pid, &raw, WNOHANG) == pid)
                status = raw;
            return status.has_value();
        });
        if (status)
            std::erase(started, pid);
        return status;
    }

    QTemporaryDir dir;
    std::string plainHelper;
    std::string capableHelper;
    std::vector<pid_t> started;
};

// ---- It sets the wake-up alarm and holds it for as long as its parent lives ----

struct ArmedCase {
    const char* name;
    RunAs who;
    long long secondsFromNow; // the moment, unless `moment` is given
    long long moment = 0;
    bool parentShunsSigterm = false;
};

std::ostream& operator<<(std::ostream& out, const ArmedCase& param) {
    return out << param.name;
}

class Armed : public WakeHelperTest, public ::testing::WithParamInterface<ArmedCase> {};

TEST_P(Armed, SetsAnAlarmClockTimer30SecondsAheadDropsItsRightsAndEndsWithItsParent) {
    const ArmedCase& param = GetParam();
    const long long before = std::time(nullptr);
    const long long moment = param.moment ? param.moment : before + param.secondsFromNow;
    const Family family = startUnderParent(param.who, moment, param.parentShunsSigterm);
    ASSERT_GT(family.helper, 0);

    const std::optional<TimerFdInfo> timer = armedTimer(family.helper);
    const long long after = std::time(nullptr);
    ASSERT_TRUE(timer) << "no absolute timer in the helper";
    EXPECT_EQ(timer->clockId, ClockRealtimeAlarm);
    const long long wake = moment - 30;
    if (moment <= LatestKernelTime) {
        // time() reads the coarse clock, which can still show the second before the one the timer was
        // read in.
        EXPECT_GE(timer->secondsLeft, wake - after - 2);
        EXPECT_LE(timer->secondsLeft, wake - before);
    } else {
        EXPECT_GT(timer->secondsLeft, LatestKernelTime - 2 * 365 * 86400 - after);
    }
    EXPECT_EQ(procStatus(family.helper, "CapEff"), "0000000000000000") << "it kept a capability";
    EXPECT_EQ(procStatus(family.helper, "CapPrm"), "0000000000000000") << "it kept a capability";

    // Killed by SIGTERM only after its parent's end: it held the timer until then.
    kill(family.parent, SIGKILL);
    ASSERT_TRUE(waitForEnd(family.parent));
    const std::optional<int> status = waitForEnd(family.helper);
    ASSERT_TRUE(status) << "the helper outlived its parent";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
}

INSTANTIATE_TEST_SUITE_P(
    WakeHelper, Armed,
    ::testing::Values(ArmedCase{"AsRoot", RunAs::Root, 3600},
                      ArmedCase{"AsAUserWithTheFileCapability", RunAs::NobodyWithFileCapability, 3600},
                      ArmedCase{"UnderAParentThatIgnoresAndBlocksSigterm", RunAs::Root, 3600, 0, true},
                      ArmedCase{"InTheYear2200", RunAs::Root, 0, 7258118400},
                      ArmedCase{"AtTheLastSecondOfTheCalendar", RunAs::Root, 0, LatestMoment}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WakeHelperTest, EndsOnSigtermFromTheClock) {
    const Family family = startUnderParent(RunAs::Root, std::time(nullptr) + 3600);
    ASSERT_TRUE(armedTimer(family.helper));
    kill(family.helper, SIGTERM);
    // Its parent does not wait for it; once the parent is gone it comes to us and tells how it ended.
    ASSERT_TRUE(pollFor([&] { return procStatus(family.helper, "State").value_or("Z").front() == 'Z'; }));
    kill(family.parent, SIGKILL);
    ASSERT_TRUE(waitForEnd(family.parent));
    const std::optional<int> status = waitForEnd(family.helper);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
}

// ---- A wake-up time that has come exits at once: the timer fires and the computer is awake ----

struct CameCase {
    const char* name;
    long long moment;
    bool fromNow; // `moment` counts from now
};

std::ostream& operator<<(std::ostream& out, const CameCase& param) {
    return out << param.name;
}

class WakeTimeCame : public WakeHelperTest, public ::testing::WithParamInterface<CameCase> {};

TEST_P(WakeTimeCame, ExitsZeroAtOnceWithoutAWord) {
    const CameCase& param = GetParam();
    const long long moment = param.fromNow ? std::time(nullptr) + param.moment : param.moment;
    const Finished finished = run(RunAs::Root, {std::to_string(moment)});
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(finished.standardError, "");
}

// The earliest moments have their wake-up before the first second of 1970, which the timer cannot take as
// it is.
INSTANTIATE_TEST_SUITE_P(WakeHelper, WakeTimeCame,
                         ::testing::Values(CameCase{"WakeUpWas20SecondsAgo", 10, true},
                                           CameCase{"AnHourAgo", -3600, true}, CameCase{"Moment0", 0, false},
                                           CameCase{"Moment30", 30, false}, CameCase{"Moment31", 31, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Without the capability: one clear line and its own exit status ----

class WithoutTheCapability : public WakeHelperTest, public ::testing::WithParamInterface<RunAs> {};

TEST_P(WithoutTheCapability, ExitsWithStatus3AndOneLineThatNamesIt) {
    const Finished finished = run(GetParam(), {std::to_string(std::time(nullptr) + 3600)});
    EXPECT_EQ(finished.exitCode, 3);
    EXPECT_EQ(finished.standardOutput, "");
    EXPECT_NE(finished.standardError.find("zorvo-alarm-clock-wake: "), std::string::npos)
        << finished.standardError;
    EXPECT_NE(finished.standardError.find("CAP_WAKE_ALARM"), std::string::npos) << finished.standardError;
    EXPECT_EQ(finished.standardError.find('\n'), finished.standardError.size() - 1) << finished.standardError;
}

INSTANTIATE_TEST_SUITE_P(WakeHelper, WithoutTheCapability,
                         ::testing::Values(RunAs::RootWithoutTheCapability, RunAs::Nobody),
                         [](const auto& info) {
                             return info.param == RunAs::Nobody ? std::string("AsAUser")
                                                                : std::string("AsRootWithoutIt");
                         });

// ---- Anything but one plain moment is refused before any timer is set ----

class BadArguments : public WakeHelperTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(BadArguments, ExitWithStatus2AndAUsageLine) {
    const Finished finished = run(RunAs::Root, GetParam());
    EXPECT_EQ(finished.exitCode, 2);
    EXPECT_EQ(finished.standardOutput, "");
    EXPECT_EQ(finished.standardError.rfind("usage: zorvo-alarm-clock-wake ", 0), 0u)
        << finished.standardError;
    EXPECT_EQ(finished.standardError.find('\n'), finished.standardError.size() - 1) << finished.standardError;
}

using Words = std::vector<std::string>;
INSTANTIATE_TEST_SUITE_P(WakeHelper, BadArguments,
                         ::testing::Values(Words{}, Words{""}, Words{"1893456000", "1893456000"},
                                           Words{"abc"}, Words{"-1"}, Words{"+1893456000"},
                                           Words{" 1893456000"}, Words{"1893456000 "}, Words{"01893456000"},
                                           Words{"00"}, Words{"1.5"}, Words{"1e9"}, Words{"0x70DB9D80"},
                                           Words{"1893456000s"}, Words{"253402300800"},
                                           Words{"99999999999999999999999"}, Words{"--help"}));

} // namespace
