#include "platform/services/SingleInstance.h"
#include "EnvGuard.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using platform::SingleInstance;
using Claim = SingleInstance::Claim;
using testing_support::EnvGuard;
namespace fs = std::filesystem;

namespace {

constexpr int patienceMs = 15000;

std::string hex(const std::string& text) {
    return QByteArray::fromStdString(text).toHex().toStdString();
}

// The other process of a hand-over (tests/platform/services/SingleInstanceProbe.cpp). Waiting for it keeps
// this process's event loop running, so that an instance listening here can answer it.
class Probe {
  public:
    explicit Probe(const QStringList& arguments, std::function<void()> inChild = {},
                   const QString& program = QStringLiteral(SINGLE_INSTANCE_PROBE)) {
        if (inChild)
            m_process.setChildProcessModifier(inChild);
        m_process.start(program, arguments);
        m_process.waitForStarted();
    }
    ~Probe() {
        if (m_process.state() != QProcess::NotRunning) {
            kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Everything the probe printed so far, one entry a line.
    const std::vector<std::string>& lines() {
        while (m_process.canReadLine())
            m_lines.push_back(m_process.readLine().trimmed().toStdString());
        return m_lines;
    }
    bool waitForLines(std::size_t count) {
        return QTest::qWaitFor([&] { return lines().size() >= count || !running(); }, patienceMs) &&
               lines().size() >= count;
    }
    // Waits for the end and gives the exit status; -1 for a probe that did not end or was killed.
    int finish() {
        if (!QTest::qWaitFor([&] { return !running(); }, patienceMs))
            return -1;
        lines();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    void tell(const char* line) {
        m_process.write(line);
        m_process.write("\n");
        m_process.waitForBytesWritten();
    }
    bool running() { return m_process.state() != QProcess::NotRunning; }
    pid_t pid() { return static_cast<pid_t>(m_process.processId()); }
    void killHard() {
        m_process.kill();
        m_process.waitForFinished();
    }

  private:
    QProcess m_process;
    std::vector<std::string> m_lines;
};

// Whether the process has the file open.
bool holdsOpen(pid_t pid, const std::string& path) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (fs::read_symlink(entry.path(), error) == path)
            return true;
    }
    return false;
}

QStringList claimArguments(const QTemporaryDir& directory, const char* key, const std::string& text) {
    return {directory.path(), QString::fromUtf8(key), QString::fromStdString(text)};
}

} // namespace

TEST(SingleInstance, TheFirstClaimListensAndLaterOnesHandTheirTextOver) {
    QTemporaryDir directory;
    SingleInstance first(directory.path().toStdString(), "probe", "/home/user/AlarmClock.INI");
    std::vector<std::string> received;
    first.onText = [&](const std::string& text) { received.push_back(text); };
    ASSERT_EQ(first.claim("the first start's text"), Claim::Listening) << first.error();

    // An empty text is a text too (it is what a start without arguments hands over); the bytes of the
    // others must arrive as they were sent, however long.
    const std::vector<std::string> texts = {"ring", "", "two words\nand a line", "Wecker \xe2\x8f\xb0 07:30",
                                            std::string(100000, 'x') + "end"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        Probe later(claimArguments(directory, "/home/user/AlarmClock.INI", text));
        EXPECT_EQ(later.finish(), 0);
        EXPECT_EQ(later.lines(), std::vector<std::string>{"handed-over"});
    }
    EXPECT_EQ(received, texts);
}

TEST(SingleInstance, AClaimHandsItsTextToAnInstanceInAnotherProcess) {
    QTemporaryDir directory;
    Probe running(claimArguments(directory, "key", "first"));
    ASSERT_TRUE(running.waitForLines(1));
    ASSERT_EQ(running.lines().front(), "listening");

    SingleInstance later(directory.path().toStdString(), "probe", "key");
    EXPECT_EQ(later.claim("wake up"), Claim::HandedOver) << later.error();
    ASSERT_TRUE(running.waitForLines(2));
    EXPECT_EQ(running.lines()[1], "text " + hex("wake up"));
}

TEST(SingleInstance, DifferentKeysGiveInstancesSideBySide) {
    QTemporaryDir directory;
    SingleInstance first(directory.path().toStdString(), "probe", "/home/one/.config/AlarmClock.INI");
    ASSERT_EQ(first.claim(""), Claim::Listening) << first.error();
    Probe second(claimArguments(directory, "/home/two/.config/AlarmClock.INI", ""));
    ASSERT_TRUE(second.waitForLines(1));
    EXPECT_EQ(second.lines().front(), "listening");
}

TEST(SingleInstance, ASocketLeftByAKilledInstanceDoesNotBlockTheNextStart) {
    QTemporaryDir directory;
    {
        Probe killed(claimArguments(directory, "key", ""));
        ASSERT_TRUE(killed.waitForLines(1));
        ASSERT_EQ(killed.lines().front(), "listening");
        killed.killHard();
    }
    SingleInstance next(directory.path().toStdString(), "probe", "key");
    // The fixture is real: the killed instance left its socket file behind.
    ASSERT_TRUE(fs::is_socket(next.socketPath()));

    std::vector<std::string> received;
    next.onText = [&](const std::string& text) { received.push_back(text); };
    ASSERT_EQ(next.claim(""), Claim::Listening) << next.error();
    Probe later(claimArguments(directory, "key", "after the kill"));
    EXPECT_EQ(later.finish(), 0);
    EXPECT_EQ(later.lines(), std::vector<std::string>{"handed-over"});
    EXPECT_EQ(received, std::vector<std::string>{"after the kill"});
}

TEST(SingleInstance, AStartWhileTheInstanceClosesWaitsForItsEndAndTakesOver) {
    QTemporaryDir directory;
    Probe closing(claimArguments(directory, "key", ""));
    ASSERT_TRUE(closing.waitForLines(1));
    closing.tell("stop");
    ASSERT_TRUE(closing.waitForLines(2));
    ASSERT_EQ(closing.lines()[1], "stopped");

    // It must neither hand its text to an instance that takes no more texts nor listen beside it. Once it
    // has the lock file open, it is trying.
    Probe next(claimArguments(directory, "key", "ring"));
    const std::string lockPath = SingleInstance(directory.path().toStdString(), "probe", "key").lockPath();
    ASSERT_TRUE(QTest::qWaitFor([&] { return holdsOpen(next.pid(), lockPath); }, patienceMs));
    EXPECT_TRUE(next.lines().empty());
    closing.tell("exit");
    EXPECT_EQ(closing.finish(), 0);
    ASSERT_TRUE(next.waitForLines(1));
    EXPECT_EQ(next.lines().front(), "listening");
    EXPECT_EQ(closing.lines().size(), 2u) << "the closing instance took a text";
}

TEST(SingleInstance, AClaimGivesUpOnAnInstanceThatDoesNotAnswer) {
    QTemporaryDir directory;
    Probe frozen(claimArguments(directory, "key", ""));
    ASSERT_TRUE(frozen.waitForLines(1));
    ASSERT_EQ(kill(frozen.pid(), SIGSTOP), 0);

    SingleInstance later(directory.path().toStdString(), "probe", "key");
    EXPECT_EQ(later.claim("ring", std::chrono::milliseconds(300)), Claim::NoAnswer);

    // Thawed, it answers again.
    ASSERT_EQ(kill(frozen.pid(), SIGCONT), 0);
    SingleInstance again(directory.path().toStdString(), "probe", "key");
    EXPECT_EQ(again.claim("ring"), Claim::HandedOver);
}

TEST(SingleInstance, AnotherUsersProcessIsNeverHeard) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    const uid_t nobody = 65534;
    for (const bool socketOpenToAll : {false, true}) {
        SCOPED_TRACE(socketOpenToAll ? "socket file opened to everyone" : "socket file as created");
        QTemporaryDir directory;
        // The other user may look into the directory; only the socket itself stands in the way.
        ASSERT_EQ(chmod(directory.path().toLocal8Bit().constData(), 0711), 0);
        SingleInstance running(directory.path().toStdString(), "probe", "key");
        std::vector<std::string> received;
        running.onText = [&](const std::string& text) { received.push_back(text); };
        ASSERT_EQ(running.claim(""), Claim::Listening) << running.error();
        if (socketOpenToAll) {
            ASSERT_EQ(chmod(running.socketPath().c_str(), 0777), 0);
        }

        // The build folder may be one that the other user cannot enter, so the probe runs from a copy here.
        const QString strangersProbe = directory.filePath(QStringLiteral("single-instance-probe"));
        QFile::remove(strangersProbe);
        ASSERT_TRUE(QFile::copy(QStringLiteral(SINGLE_INSTANCE_PROBE), strangersProbe));
        ASSERT_TRUE(QFile::setPermissions(strangersProbe, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                              QFileDevice::ExeOther));
        Probe stranger(
            {"--raw", QString::fromStdString(running.socketPath()), "ring"},
            [nobody] {
                if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
                    _exit(9);
            },
            strangersProbe);
        EXPECT_EQ(stranger.finish(), 0);
        const std::vector<std::string> expected =
            socketOpenToAll ? std::vector<std::string>{"sent"} : std::vector<std::string>{"cannot-connect"};
        EXPECT_EQ(stranger.lines(), expected);

        // The owner's own start comes through, and it is the only text taken.
        Probe owner(claimArguments(directory, "key", "mine"));
        EXPECT_EQ(owner.finish(), 0);
        EXPECT_EQ(received, std::vector<std::string>{"mine"});
    }
}

TEST(SingleInstance, TheRuntimeDirectoryIsOneThatOnlyTheUserCanEnter) {
    const std::string name = "single-instance-test-" + std::to_string(getpid());
    const std::string fallback = "/tmp/" + name + "-" + std::to_string(geteuid());
    auto mode = [](const std::string& path) {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0 ? int(info.st_mode) : -1;
    };
    QTemporaryDir privateDirectory;
    QTemporaryDir openDirectory;
    ASSERT_EQ(chmod(openDirectory.path().toLocal8Bit().constData(), 0755), 0);

    struct Case {
        const char* what;
        std::optional<std::string> runtime;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a private XDG_RUNTIME_DIR", privateDirectory.path().toStdString(),
         privateDirectory.path().toStdString()},
        {"an XDG_RUNTIME_DIR that others can enter", openDirectory.path().toStdString(), fallback},
        {"a relative XDG_RUNTIME_DIR", std::string("run/user"), fallback},
        {"a missing XDG_RUNTIME_DIR directory", std::string("/nonexistent/run"), fallback},
        {"no XDG_RUNTIME_DIR", std::nullopt, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(fallback);
        EnvGuard runtime("XDG_RUNTIME_DIR", c.runtime ? c.runtime->c_str() : nullptr);
        std::string error;
        EXPECT_EQ(SingleInstance::runtimeDirectory(name, error), c.expected) << error;
        if (c.expected == fallback) {
            EXPECT_EQ(mode(fallback), S_IFDIR | 0700);
        }
    }

    EnvGuard runtime("XDG_RUNTIME_DIR", nullptr);
    std::string error;
    // A fallback directory of this user's that others could enter is made private again.
    ASSERT_EQ(chmod(fallback.c_str(), 0777), 0);
    EXPECT_EQ(SingleInstance::runtimeDirectory(name, error), fallback) << error;
    EXPECT_EQ(mode(fallback), S_IFDIR | 0700);

    // Anyone may create the name in /tmp first: a link, even to a directory of this user's, is refused.
    fs::remove_all(fallback);
    fs::create_directory_symlink(privateDirectory.path().toStdString(), fallback);
    error.clear();
    EXPECT_EQ(SingleInstance::runtimeDirectory(name, error), "");
    EXPECT_NE(error, "");
    fs::remove(fallback);

    if (geteuid() == 0) {
        fs::create_directory(fallback);
        ASSERT_EQ(chown(fallback.c_str(), 65534, 65534), 0);
        error.clear();
        EXPECT_EQ(SingleInstance::runtimeDirectory(name, error), "") << "another user's directory was taken";
        EXPECT_NE(error, "");
        fs::remove(fallback);
    }
}
