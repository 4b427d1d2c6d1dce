// The logind sleep inhibitor against a stand-in logind on a private D-Bus bus that each test starts. The
// stand-in reports every call and the moment the lock's last copy is closed; /proc/self/fd shows whether
// this process still holds it.

#include "platform/services/SleepInhibitor.h"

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
using testing_support::openDescriptors;
using testing_support::StderrCapture;

constexpr int PollMs = 10000;
const std::string TheCall = "inhibit sleep:idle|Zorvo's Alarm|The alarm is ringing|block ";

bool weHold(const std::string& pipe) {
    for (const auto& [fd, target] : openDescriptors(getpid()))
        if (target == pipe)
            return true;
    return false;
}

std::vector<std::string> ourPipes() {
    std::vector<std::string> pipes;
    for (const auto& [fd, target] : openDescriptors(getpid()))
        if (target.rfind("pipe:", 0) == 0)
            pipes.push_back(target);
    std::sort(pipes.begin(), pipes.end());
    return pipes;
}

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
        bus.start("dbus-daemon", {QString::fromStdString("--config-file=" + config), "--nofork",
                                  "--nopidfile", "--print-address"});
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
    void startStandIn(const QString& option = {}) {
        QStringList arguments{QString::fromStdString(address)};
        if (!option.isEmpty())
            arguments << option;
        standIn.start(ALARM_STAND_IN_LOGIND, arguments);
        ASSERT_TRUE(QTest::qWaitFor([&] { return said().find("ready\n") != std::string::npos; }, PollMs))
            << standIn.readAllStandardError().toStdString();
    }

    // Everything the stand-in has printed so far.
    const std::string& said() {
        standIn.waitForReadyRead(0);
        standInOutput += standIn.readAllStandardOutput().toStdString();
        return standInOutput;
    }

    // The lock of the stand-in's `n`th call ("pipe:[INODE]"), once that call has come.
    std::optional<std::string> lockOfCall(int n) {
        std::optional<std::string> lock;
        const bool came = QTest::qWaitFor(
            [&] {
                const std::string& text = said();
                std::size_t at = std::string::npos;
                for (int i = 0; i < n; ++i) {
                    at = text.find(TheCall, at == std::string::npos ? 0 : at + 1);
                    if (at == std::string::npos)
                        return false;
                }
                const std::size_t end = text.find('\n', at);
                if (end == std::string::npos)
                    return false;
                lock = text.substr(at + TheCall.size(), end - at - TheCall.size());
                return true;
            },
            PollMs);
        return came ? lock : std::nullopt;
    }

    bool waitUntilClosed(const std::string& lock) {
        return QTest::qWaitFor([&] { return said().find("closed " + lock + "\n") != std::string::npos; },
                               PollMs);
    }

    bool waitForAnswers() {
        return QTest::qWaitFor([&] { return !inhibitor->asking(); }, PollMs);
    }

    QTemporaryDir dir;
    QProcess bus;
    QProcess standIn;
    std::string address;
    std::string standInOutput;
    std::unique_ptr<LogindSleepInhibitor> inhibitor;
};

TEST_F(SleepInhibitorTest, HoldTakesOneSleepAndIdleBlockLockThatReleaseCloses) {
    startStandIn();
    inhibitor = std::make_unique<LogindSleepInhibitor>(address);
    inhibitor->hold();
    const std::optional<std::string> lock = lockOfCall(1);
    ASSERT_TRUE(lock) << said();
    ASSERT_TRUE(std::regex_match(*lock, std::regex(R"(pipe:\[[0-9]+\])"))) << *lock;
    ASSERT_TRUE(waitForAnswers());
    EXPECT_TRUE(weHold(*lock));

    inhibitor->hold();
    EXPECT_FALSE(inhibitor->asking()) << "a second hold asked again";
    // The answer's own copies of the lock go with its deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(count(said(), "inhibit "), 1) << said();
    EXPECT_EQ(said().find("closed "), std::string::npos) << "the lock closed while held: " << said();
    EXPECT_TRUE(weHold(*lock));

    inhibitor->release();
    ASSERT_TRUE(waitUntilClosed(*lock)) << said();
    EXPECT_FALSE(weHold(*lock));
    inhibitor->release();
}

TEST_F(SleepInhibitorTest, HoldAfterReleaseTakesANewLockAndTheEndOfTheInhibitorClosesIt) {
    startStandIn();
    inhibitor = std::make_unique<LogindSleepInhibitor>(address);
    inhibitor->hold();
    const std::optional<std::string> first = lockOfCall(1);
    ASSERT_TRUE(first);
    inhibitor->release();
    ASSERT_TRUE(waitUntilClosed(*first));

    inhibitor->hold();
    const std::optional<std::string> second = lockOfCall(2);
    ASSERT_TRUE(second) << said();
    EXPECT_NE(*second, *first);
    ASSERT_TRUE(waitForAnswers());
    EXPECT_TRUE(weHold(*second));

    inhibitor.reset();
    ASSERT_TRUE(waitUntilClosed(*second)) << said();
    EXPECT_FALSE(weHold(*second));
}

TEST_F(SleepInhibitorTest, ALockThatArrivesAfterItsReleaseIsClosedAtOnce) {
    startStandIn("--answer-when-told");
    inhibitor = std::make_unique<LogindSleepInhibitor>(address);
    inhibitor->hold();
    const std::optional<std::string> lock = lockOfCall(1);
    ASSERT_TRUE(lock) << said();
    ASSERT_TRUE(inhibitor->asking());
    inhibitor->release();

    standIn.write("answer\n");
    ASSERT_TRUE(waitForAnswers());
    ASSERT_TRUE(waitUntilClosed(*lock)) << said();
    EXPECT_FALSE(weHold(*lock));
}

TEST_F(SleepInhibitorTest, AProgramStartedWhileTheLockIsHeldDoesNotKeepItOpen) {
    startStandIn();
    inhibitor = std::make_unique<LogindSleepInhibitor>(address);
    inhibitor->hold();
    const std::optional<std::string> lock = lockOfCall(1);
    ASSERT_TRUE(lock);
    ASSERT_TRUE(waitForAnswers());

    QProcess child;
    child.start("sleep", {"60"});
    ASSERT_TRUE(child.waitForStarted());
    inhibitor->release();
    const bool closed = waitUntilClosed(*lock);
    child.kill();
    child.waitForFinished();
    EXPECT_TRUE(closed) << "the child process kept the lock";
}

// ---- Without logind: nothing is held, and one line says so ----

struct UnavailableCase {
    const char* name;
    const char* standInOption; // no stand-in at all when null
    bool busMissing;
    const char* reason; // in the line on standard error
};

std::ostream& operator<<(std::ostream& out, const UnavailableCase& param) {
    return out << param.name;
}

class Unavailable : public SleepInhibitorTest, public ::testing::WithParamInterface<UnavailableCase> {};

TEST_P(Unavailable, HoldsNothingAndSaysSoOnce) {
    const UnavailableCase& param = GetParam();
    if (param.standInOption)
        startStandIn(param.standInOption);
    const std::string busAddress =
        param.busMissing ? "unix:path=" + dir.filePath("no-bus").toStdString() : address;
    const std::string line = "zorvo-alarm-clock: cannot keep the computer awake while the alarm rings: ";
    const std::vector<std::string> pipesBefore = ourPipes();

    StderrCapture error;
    inhibitor = std::make_unique<LogindSleepInhibitor>(busAddress);
    for (int ring = 0; ring < 3; ++ring) {
        inhibitor->hold();
        ASSERT_TRUE(waitForAnswers());
        inhibitor->release();
    }
    inhibitor.reset();
    const std::string text = error.text();
    EXPECT_EQ(text.rfind(line, 0), 0u) << text;
    EXPECT_NE(text.find(param.reason), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_EQ(ourPipes(), pipesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    SleepInhibitor, Unavailable,
    ::testing::Values(
        UnavailableCase{"NoLogindOnTheBus", nullptr, false, "org.freedesktop.DBus.Error.ServiceUnknown"},
        UnavailableCase{"LogindRefuses", "--refuse", false,
                        "org.freedesktop.DBus.Error.AccessDenied: Inhibiting sleep is not allowed here"},
        UnavailableCase{"NoBus", nullptr, true, "no D-Bus bus at unix:path="}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
