// The logind sleep inhibitor against a stand-in logind on a private D-Bus bus that each test starts. The
// stand-in reports every call and the moment the lock's last copy is closed; /proc/self/fd shows whether
// this process still holds it.

#include "platform/services/LogindSleepInhibitor.h"

#include "ProcFs.h"
#include "StderrCapture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

using platform::LogindSleepInhibitor;
using Reason = platform::SleepInhibitor::Reason;
// The three lock kinds the tests use; the expected calls below show they reach logind as the
// "what" values "sleep:idle", "sleep" and "handle-lid-switch".
constexpr auto Ring = platform::SleepInhibitor::Lock::SleepAndIdle;
constexpr auto WakeUp = platform::SleepInhibitor::Lock::Sleep;
constexpr auto Lid = platform::SleepInhibitor::Lock::LidSwitch;
const std::string Who = "Zorvo's Alarm";
// The first text of a Reason goes into the Inhibit call as its "why". The second is the phrase the
// standard-error line uses when the lock cannot be had, as the Unavailable cases check.
const Reason Ringing{"The alarm is ringing", "cannot keep the computer awake while the alarm rings"};
const Reason Waiting{"The alarm rings in a moment", "cannot keep the computer awake until the alarm rings"};
const Reason LidShut{"The alarm rings with the lid shut", "cannot keep the lid shut"};
using testing_support::openDescriptors;
using testing_support::StderrCapture;

constexpr int PollMs = 10000;
const std::string TheCall = "inhibit sleep:idle|Zorvo's Alarm|The alarm is ringing|block ";
const std::string TheWakeUpCall = "inhibit sleep|Zorvo's Alarm|The alarm rings in a moment|block ";
const std::string TheLidCall =
    "inhibit handle-lid-switch|Zorvo's Alarm|The alarm rings with the lid shut|block ";

// Checks whether any open descriptor of this process points at the target. For example,
// "pipe:[4711]" is true while our copy of that lock is open.
bool weHold(const std::string& pipe) {
    for (const auto& [fd, target] : openDescriptors(getpid()))
        if (target == pipe)
            return true;
    return false;
}

// The pipes are sorted so that two snapshots compare equal whatever order the descriptors are
// listed in.
std::vector<std::string> ourPipes() {
    std::vector<std::string> pipes;
    for (const auto& [fd, target] : openDescriptors(getpid()))
        if (target.rfind("pipe:", 0) == 0)
            pipes.push_back(target);
    std::sort(pipes.begin(), pipes.end());
    return pipes;
}

// Each search restarts one past the last match, so matches may overlap. For example, "aa" occurs
// twice in "aaa".
int count(const std::string& text, const std::string& what) {
    int found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++found;
    return found;
}

class SleepInhibitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const std::string config = dir.filePath("bus.conf").toStdString();
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path="
            << dir.filePath("bus").toStdString()
            << "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
        // --nofork keeps the daemon as this QProcess child, so TearDown's kill stops it.
        // --print-address writes the bus address as one line on standard output, read below.
        bus.start("dbus-daemon", {QString::fromStdString("--config-file=" + config), "--nofork",
                                  "--nopidfile", "--print-address"});
        // The wait ends on the address line or on the daemon's exit. After an exit, readLine gives
        // nothing, and the next assertion shows the daemon's error output.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bus.canReadLine() || bus.state() == QProcess::NotRunning; },
                                    PollMs));
        address = bus.readLine().trimmed().toStdString();
        ASSERT_FALSE(address.empty()) << "dbus-daemon: " << bus.readAllStandardError().toStdString();
    }

    void TearDown() override {
        inhibitor.reset();
        for (QProcess* process : {&standIn, &bus}) {
            process->kill();
            process->waitForFinished();
        }
    }

    // Starts the stand-in logind with `option` and waits until it owns its name.
    void startStandIn(const QStringList& options = {}) {
        QStringList arguments{QString::fromStdString(address)};
        arguments << options;
        standIn.start(ALARM_STAND_IN_LOGIND, arguments);
        ASSERT_TRUE(QTest::qWaitFor([&] { return said().find("ready\n") != std::string::npos; }, PollMs))
            << standIn.readAllStandardError().toStdString();
    }

    // Everything the stand-in has printed so far.
    const std::string& said() {
        // A zero timeout lets QProcess take in pending output without blocking. Output piles up in
        // standInOutput, so earlier lines stay searchable until a test clears it.
        standIn.waitForReadyRead(0);
        standInOutput += standIn.readAllStandardOutput().toStdString();
        return standInOutput;
    }

    // The lock of the stand-in's `n`th call of this kind ("pipe:[INODE]"), once that call has come.
    std::optional<std::string> lockOfCall(int n, const std::string& call = TheCall) {
        // The lock is filled in inside the polled lambda and kept only if the wait succeeded.
        std::optional<std::string> lock;
        const bool came = QTest::qWaitFor(
            [&] {
                const std::string& text = said();
                std::size_t at = std::string::npos;
                // Each loop step finds the next match after the previous one, so the loop ends at
                // the nth call. For example, with n = 2 and calls at offsets 0 and 90, the first
                // search starts at 0 and finds 0, and the second starts at 1 and finds 90.
                for (int i = 0; i < n; ++i) {
                    at = text.find(call, at == std::string::npos ? 0 : at + 1);
                    if (at == std::string::npos)
                        return false;
                }
                // A line whose newline has not arrived yet is not taken, so a half-read lock name
                // is never returned.
                const std::size_t end = text.find('\n', at);
                if (end == std::string::npos)
                    return false;
                // This is everything between the call prefix and the newline, such as
                // "pipe:[4711]".
                lock = text.substr(at + call.size(), end - at - call.size());
                return true;
            },
            PollMs);
        return came ? lock : std::nullopt;
    }

    bool waitUntilClosed(const std::string& lock) {
        return QTest::qWaitFor([&] { return said().find("closed " + lock + "\n") != std::string::npos; },
                               PollMs);
    }

    // asking() stays true while a call to logind still awaits its reply.
    bool waitForAnswers() {
        return QTest::qWaitFor([&] { return !inhibitor->asking(); }, PollMs);
    }

    // The directory holds the bus config and socket. Members are destroyed in reverse order, so
    // the inhibitor is gone before the processes and the directory.
    QTemporaryDir dir;
    QProcess bus;
    QProcess standIn;
    std::string address;
    std::string standInOutput;
    std::unique_ptr<LogindSleepInhibitor> inhibitor;
};

TEST_F(SleepInhibitorTest, HoldTakesOneSleepAndIdleBlockLockThatReleaseCloses) {
    startStandIn();
    inhibitor = std::make_unique<LogindSleepInhibitor>(Who, address);
    inhibitor->hold(Ring, Ringing);
    const std::optional<std::string> lock = lockOfCall(1);
    ASSERT_TRUE(lock) << said();
    // The lock must look like a pipe descriptor target, such as "pipe:[4711]".
    ASSERT_TRUE(std::regex_match(*lock, std::regex(R"(pipe:\[[0-9]+\])"))) << *lock;
    // Our descriptor arrives with logind's answer, so the answer must be in before weHold can see
    // it.
    ASSERT_TRUE(waitForAnswers());
    EXPECT_TRUE(weHold(*lock));

    // Holding a lock that is already held asks nothing more of logind.
    inhibitor->hold(Ring, Ringing);
    EXPECT_FALSE(inhibitor->asking()) << "a second hold asked again";
    // The answer's own copies of the lock go with its deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The posted deletions run here, so any copy the answer still held is closed before the lock
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(count(said(), "inhibit "), 1) << said();
    EXPECT_EQ(said().find("closed "), std::string::npos) << "the lock closed while held: " << said();
    EXPECT_TRUE(weHold(*lock));

    inhibitor->release(Ring);
    ASSERT_TRUE(waitUntilClosed(*lock)) << said();
    EXPECT_FALSE(weHold(*lock));
    // A second release of a lock already released must be harmless.
    inhibitor->release(Ring);
}

TEST_F(SleepInhibitorTest, HoldAfterReleaseTakesANewLockAndTheEndOfTheInhibitorClosesIt) {
    startStandIn();
    inhibitor = std::make_unique<LogindSleepInhibitor>(Who, address);
    inhibitor->hold(Ring, Ringing);
    const std::optional<std::string> first = lockOfCall(1);
    ASSERT_TRUE(first);
    inhibitor->release(Ring);
    ASSERT_TRUE(waitUntilClosed(*first));

    inhibitor->hold(Ring, Ringing);
    const std::optional<std::string> second = lockOfCall(2);
    ASSERT_TRUE(second) << said();
    // A hold after a release asks logind again and gets a different pipe.
    EXPECT_NE(*second, *first);
    ASSERT_TRUE(waitForAnswers());
    EXPECT_TRUE(weHold(*second));

    // Destroying the inhibitor must close a lock it still holds.
    inhibitor.reset();
    ASSERT_TRUE(waitUntilClosed(*second)) << said();
    EXPECT_FALSE(weHold(*second));
}

TEST_F(SleepInhibitorTest, ALockThatArrivesAfterItsReleaseIsClosedAtOnce) {
    startStandIn({"--answer-when-told"});
    inhibitor = std::make_unique<LogindSleepInhibitor>(Who, address);
    inhibitor->hold(Ring, Ringing);
    const std::optional<std::string> lock = lockOfCall(1);
    ASSERT_TRUE(lock) << said();
    ASSERT_TRUE(inhibitor->asking());
    inhibitor->release(Ring);

    // Here the reply arrives for a lock already released, and the inhibitor must close it at once
    // instead of keeping it.
    standIn.write("answer\n");
    ASSERT_TRUE(waitForAnswers());
    ASSERT_TRUE(waitUntilClosed(*lock)) << said();
    EXPECT_FALSE(weHold(*lock));
}

TEST_F(SleepInhibitorTest, AProgramStartedWhileTheLockIsHeldDoesNotKeepItOpen) {
    startStandIn();
    inhibitor = std::make_unique<LogindSleepInhibitor>(Who, address);
    inhibitor->hold(Ring, Ringing);
    const std::optional<std::string> lock = lockOfCall(1);
    ASSERT_TRUE(lock);
    ASSERT_TRUE(waitForAnswers());

    QProcess child;
    // The child is started while the lock is open, so it would inherit the descriptor if it were
    // not closed on exec.
    child.start("sleep", {"60"});
    ASSERT_TRUE(child.waitForStarted());
    inhibitor->release(Ring);
    // The close is checked before the child is killed, so a copy the child kept would show up as a
    // missing "closed" line.
    const bool closed = waitUntilClosed(*lock);
    child.kill();
    child.waitForFinished();
    EXPECT_TRUE(closed) << "the child process kept the lock";
}

TEST_F(SleepInhibitorTest, TheWakeUpsLockIsASleepBlockLockBesideTheRingsOwn) {
    startStandIn();
    inhibitor = std::make_unique<LogindSleepInhibitor>(Who, address);
    inhibitor->hold(WakeUp, Waiting);
    const std::optional<std::string> wakeUpLock = lockOfCall(1, TheWakeUpCall);
    ASSERT_TRUE(wakeUpLock) << said();
    inhibitor->hold(Ring, Ringing);
    const std::optional<std::string> ringLock = lockOfCall(1);
    ASSERT_TRUE(ringLock) << said();
    ASSERT_TRUE(waitForAnswers());
    // Both kinds are held at once, each as its own lock.
    EXPECT_TRUE(weHold(*wakeUpLock));
    EXPECT_TRUE(weHold(*ringLock));

    inhibitor->hold(WakeUp, Waiting);
    EXPECT_FALSE(inhibitor->asking()) << "a second hold of the same lock asked again";
    inhibitor->release(Ring);
    ASSERT_TRUE(waitUntilClosed(*ringLock)) << said();
    // Releasing one kind leaves the other's lock open.
    EXPECT_TRUE(weHold(*wakeUpLock)) << "the ring's release closed the wake-up's lock";
    EXPECT_EQ(said().find("closed " + *wakeUpLock), std::string::npos) << said();

    inhibitor->release(WakeUp);
    ASSERT_TRUE(waitUntilClosed(*wakeUpLock)) << said();
    EXPECT_FALSE(weHold(*wakeUpLock));
    // Two Inhibit calls in all, one per kind, despite the second WakeUp hold.
    EXPECT_EQ(count(said(), "inhibit "), 2) << said();
}

// Each signal is followed by a round trip through the stand-in (a lock asked for and answered): logind's
// answer leaves after the signal on the same connection, so by then the signal has arrived if it ever will.
TEST_F(SleepInhibitorTest, LogindsWakeReachesTheProgramWhileItWatches) {
    startStandIn();
    inhibitor = std::make_unique<LogindSleepInhibitor>(Who, address);
    int resumes = 0;
    inhibitor->onResume = [&resumes] { ++resumes; };
    int sent = 0;
    const auto signal = [&](const char* argument) {
        standIn.write(QByteArray("prepare-for-sleep ") + argument + "\n");
        ++sent;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return count(said(), "signalled PrepareForSleep") == sent; }, PollMs))
            << said();
        inhibitor->hold(Ring, Ringing);
        ASSERT_TRUE(waitForAnswers());
        inhibitor->release(Ring);
        QCoreApplication::processEvents();
    };

    // Before watchResume, a wake signal must not reach onResume.
    signal("false");
    EXPECT_EQ(resumes, 0) << "heard without watching";

    inhibitor->watchResume(true);
    ASSERT_TRUE(inhibitor->listening());
    // PrepareForSleep(true) marks the way into suspend and is not counted.
    signal("true");
    EXPECT_EQ(resumes, 0) << "the way into a suspend counted as a wake";
    signal("false");
    EXPECT_EQ(resumes, 1);
    signal("false");
    EXPECT_EQ(resumes, 2);

    inhibitor->watchResume(false);
    signal("false");
    EXPECT_EQ(resumes, 2) << "heard after the watch ended";
    // Watching can be turned on again after it ended.
    inhibitor->watchResume(true);
    signal("false");
    EXPECT_EQ(resumes, 3);
}

TEST_F(SleepInhibitorTest, WatchingWithoutABusSaysSoOnce) {
    StderrCapture error;
    // The socket path does not exist in the directory, so connecting fails.
    inhibitor =
        std::make_unique<LogindSleepInhibitor>(Who, "unix:path=" + dir.filePath("no-bus").toStdString());
    inhibitor->watchResume(true);
    EXPECT_FALSE(inhibitor->listening());
    inhibitor->watchResume(false);
    inhibitor->watchResume(true);
    // The hold and release also run without a bus and must add no second line.
    inhibitor->hold(WakeUp, Waiting);
    inhibitor->release(WakeUp);
    inhibitor.reset();
    const std::string text = error.text();
    EXPECT_EQ(
        text.rfind("zorvo-alarm-clock: will not notice when the computer wakes from suspend: no D-Bus bus "
                   "at unix:path=",
                   0),
        0u)
        << text;
    // One newline in all means exactly one line was written.
    EXPECT_EQ(count(text, "\n"), 1) << text;
}

// ---- A resume in progress, and the lid ----

// logind refuses every lock while it finishes a resume; the clock asked at the wake-up helper's end, a
// moment before that, and never asked again.
TEST_F(SleepInhibitorTest, ALockRefusedWhileAResumeIsInProgressIsAskedAgainUntilHeld) {
    // The test expects the fourth Lid call to yield the lock after --busy 3.
    startStandIn({"--busy", "3"});
    StderrCapture error;
    inhibitor = std::make_unique<LogindSleepInhibitor>(Who, address);
    inhibitor->hold(Lid, LidShut);
    const std::optional<std::string> lock = lockOfCall(4, TheLidCall);
    ASSERT_TRUE(lock) << said();
    ASSERT_TRUE(waitForAnswers());
    EXPECT_TRUE(weHold(*lock));
    EXPECT_EQ(count(said(), "inhibit "), 4) << said();
    // The retries write nothing to standard error.
    EXPECT_EQ(error.text(), "");

    inhibitor->release(Lid);
    ASSERT_TRUE(waitUntilClosed(*lock)) << said();
}

// The end of the resume, PrepareForSleep(false), asks again at once for a lock still refused.
TEST_F(SleepInhibitorTest, TheEndOfAResumeAsksAgainForALockNotYetHeld) {
    startStandIn({"--busy", "1"});
    inhibitor = std::make_unique<LogindSleepInhibitor>(Who, address);
    inhibitor->hold(WakeUp, Waiting);
    ASSERT_TRUE(lockOfCall(1, TheWakeUpCall)) << said();
    // The end-of-resume signal is sent without watchResume and still makes the inhibitor ask
    // again.
    standIn.write("prepare-for-sleep false\n");
    const std::optional<std::string> lock = lockOfCall(2, TheWakeUpCall);
    ASSERT_TRUE(lock) << said();
    // The descriptor arrives with the answer, so its presence is polled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return weHold(*lock); }, PollMs)) << said();
    // The retry that was waiting for its time asks no more once the lock is held.
    QTest::qWait(300);
    // Two calls in all: the refused one and the one the signal caused.
    EXPECT_EQ(count(said(), "inhibit "), 2) << said();
    inhibitor->release(WakeUp);
    ASSERT_TRUE(waitUntilClosed(*lock)) << said();
}

TEST_F(SleepInhibitorTest, TheLidIsReportedOnceKnownAndAtEachChangeWhileWatched) {
    startStandIn();
    inhibitor = std::make_unique<LogindSleepInhibitor>(Who, address);
    std::vector<bool> reports;
    inhibitor->onLidChanged = [&reports](bool shut) { reports.push_back(shut); };
    // Output is cleared after each change, so a later wait for the same state cannot match an
    // older line.
    const auto lid = [&](const char* state) {
        standIn.write(QByteArray("lid ") + state + "\n");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return said().find(std::string("lid ") + state) != std::string::npos; }, PollMs));
        standInOutput.clear();
    };

    // The lid is shut before watching starts. The first report must then give the state already
    // known.
    lid("shut");
    inhibitor->watchLid(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, PollMs));
    EXPECT_EQ(reports, std::vector<bool>{true});
    lid("open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 2; }, PollMs));
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));

    inhibitor->watchLid(false);
    lid("shut");
    // This is a fixed wait, since nothing marks a report that never comes.
    QTest::qWait(2500);
    EXPECT_EQ(reports.size(), 2u) << "reported after the watch ended";
    inhibitor->watchLid(true);
    // Watching again reports the current state, shut, at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 3; }, PollMs));
    EXPECT_TRUE(reports.back());

    inhibitor->hold(Lid, LidShut);
    const std::optional<std::string> lock = lockOfCall(1, TheLidCall);
    ASSERT_TRUE(lock) << said();
    ASSERT_TRUE(waitForAnswers());
    EXPECT_TRUE(weHold(*lock));
}

// ---- Without logind: nothing is held, and one line says so ----

struct UnavailableCase {
    const char* name;
    const char* standInOption; // no stand-in at all when null
    bool busMissing;
    // A text that must appear somewhere in the one standard-error line.
    const char* reason; // in the line on standard error
};

// This lets gtest print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& out, const UnavailableCase& param) {
    return out << param.name;
}

class Unavailable : public SleepInhibitorTest, public ::testing::WithParamInterface<UnavailableCase> {};

TEST_P(Unavailable, HoldsNothingAndSaysSoOnce) {
    const UnavailableCase& param = GetParam();
    if (param.standInOption)
        startStandIn({param.standInOption});
    const std::string busAddress =
        param.busMissing ? "unix:path=" + dir.filePath("no-bus").toStdString() : address;
    const std::string line = "zorvo-alarm-clock: cannot keep the computer awake while the alarm rings: ";
    // This snapshot is taken before the inhibitor exists, so any pipe it leaves behind shows up as
    // a difference below.
    const std::vector<std::string> pipesBefore = ourPipes();

    StderrCapture error;
    inhibitor = std::make_unique<LogindSleepInhibitor>(Who, busAddress);
    // Three rings must still give only one line.
    for (int ring = 0; ring < 3; ++ring) {
        inhibitor->hold(Ring, Ringing);
        ASSERT_TRUE(waitForAnswers());
        inhibitor->release(Ring);
    }
    inhibitor.reset();
    const std::string text = error.text();
    EXPECT_EQ(text.rfind(line, 0), 0u) << text;
    EXPECT_NE(text.find(param.reason), std::string::npos) << text;
    // The only newline is the last character, so the text is exactly one line.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_EQ(ourPipes(), pipesBefore);
}

// The generator names each instance after its case, such as NoBus.
INSTANTIATE_TEST_SUITE_P(
    SleepInhibitor, Unavailable,
    ::testing::Values(
        UnavailableCase{"NoLogindOnTheBus", nullptr, false, "org.freedesktop.DBus.Error.ServiceUnknown"},
        UnavailableCase{"LogindRefuses", "--refuse", false,
                        "org.freedesktop.DBus.Error.AccessDenied: Inhibiting sleep is not allowed here"},
        UnavailableCase{"NoBus", nullptr, true, "no D-Bus bus at unix:path="}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
