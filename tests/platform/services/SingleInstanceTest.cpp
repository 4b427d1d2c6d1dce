#include "platform/services/SingleInstance.h"
#include "EnvGuard.h"
#include "ProcFs.h"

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
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

TEST(SingleInstance, TheRuntimeDirectoryIsOneThatNoOtherUserOwnsOrCanChange) {
    const std::string name = "single-instance-test";
    QTemporaryDir home;
    EnvGuard homeGuard("HOME", home.path().toLocal8Bit().constData());
    EnvGuard cacheGuard("XDG_CACHE_HOME", nullptr);
    const std::string fallback = home.path().toStdString() + "/.cache/" + name;
    auto mode = [](const std::string& path) {
        struct stat info = {};
        return lstat(path.c_str(), &info) == 0 ? int(info.st_mode) : -1;
    };
    const bool root = geteuid() == 0;
    QTemporaryDir privateDirectory;
    QTemporaryDir openDirectory;
    ASSERT_EQ(chmod(openDirectory.path().toLocal8Bit().constData(), 0755), 0);
    QTemporaryDir strangersDirectory;
    if (root) {
        ASSERT_EQ(chmod(strangersDirectory.path().toLocal8Bit().constData(), 0700), 0);
        ASSERT_EQ(chown(strangersDirectory.path().toLocal8Bit().constData(), 65534, 65534), 0);
    }

    struct Case {
        const char* what;
        std::optional<std::string> runtime;
        std::string expected;
        // What the note on the directory passed over names, or "" for no note.
        std::string passedOver;
        bool onlyAsRoot = false;
    };
    const std::vector<Case> cases = {
        {"a private XDG_RUNTIME_DIR", privateDirectory.path().toStdString(),
         privateDirectory.path().toStdString(), ""},
        {"an XDG_RUNTIME_DIR that others can enter", openDirectory.path().toStdString(), fallback,
         "is open to other users"},
        {"another user's XDG_RUNTIME_DIR", strangersDirectory.path().toStdString(), fallback,
         "belongs to another user (uid 65534)", true},
        {"a relative XDG_RUNTIME_DIR", std::string("run/user"), fallback, ""},
        {"a missing XDG_RUNTIME_DIR directory", std::string("/nonexistent/run"), fallback, ""},
        {"no XDG_RUNTIME_DIR", std::nullopt, fallback, ""},
    };
    for (const Case& c : cases) {
        if (c.onlyAsRoot && !root)
            continue;
        SCOPED_TRACE(c.what);
        fs::remove_all(home.path().toStdString() + "/.cache");
        EnvGuard runtime("XDG_RUNTIME_DIR", c.runtime ? c.runtime->c_str() : nullptr);
        const SingleInstance::Place place = SingleInstance::runtimeDirectory(name);
        EXPECT_EQ(place.directory, c.expected) << place.error;
        if (c.passedOver.empty())
            EXPECT_EQ(place.passedOver, "");
        else
            EXPECT_NE(place.passedOver.find(c.passedOver), std::string::npos) << place.passedOver;
        if (c.expected == fallback) {
            EXPECT_EQ(mode(fallback), S_IFDIR | 0700);
        }
    }

    EnvGuard runtime("XDG_RUNTIME_DIR", nullptr);
    // A fallback directory of this user's that others could enter is made private again.
    ASSERT_EQ(chmod(fallback.c_str(), 0777), 0);
    EXPECT_EQ(SingleInstance::runtimeDirectory(name).directory, fallback);
    EXPECT_EQ(mode(fallback), S_IFDIR | 0700);

    if (!root)
        return;
    // Another user's directory in its place, or on the way to it, is never taken.
    const std::string cache = home.path().toStdString() + "/.cache";
    const std::vector<std::pair<const char*, std::function<void()>>> planted = {
        {"the folder itself", [&] { ASSERT_EQ(chown(fallback.c_str(), 65534, 65534), 0); }},
        {"the cache folder, open to all",
         [&] {
             ASSERT_EQ(chown(cache.c_str(), 65534, 65534), 0);
             ASSERT_EQ(chmod(cache.c_str(), 0777), 0);
         }},
        {"a link to another user's folder",
         [&] {
             fs::remove_all(cache);
             fs::create_directory_symlink(strangersDirectory.path().toStdString(), cache);
         }},
    };
    for (const auto& [what, plant] : planted) {
        SCOPED_TRACE(what);
        fs::remove_all(cache);
        fs::create_directories(fallback);
        plant();
        const SingleInstance::Place place = SingleInstance::runtimeDirectory(name);
        EXPECT_EQ(place.directory, "") << "another user's directory was taken";
        EXPECT_NE(place.error.find("another user"), std::string::npos) << place.error;
        EXPECT_NE(place.passedOver, "");
        fs::remove_all(cache);
    }
}

// Without XDG_RUNTIME_DIR, another local user may have made the old place in /tmp first, open to all:
// twenty starts at once still give one clock, from the directory in the user's home.
TEST(SingleInstance, TwentyStartsAtOnceGiveOneInstanceWhateverOthersMadeInTmp) {
    QTemporaryDir home;
    EnvGuard homeGuard("HOME", home.path().toLocal8Bit().constData());
    EnvGuard cacheGuard("XDG_CACHE_HOME", nullptr);
    EnvGuard runtime("XDG_RUNTIME_DIR", nullptr);
    const std::string squatted = "/tmp/probe-" + std::to_string(geteuid());
    const bool plant = geteuid() == 0 && !fs::exists(squatted);
    if (plant) {
        fs::create_directory(squatted);
        ASSERT_EQ(chown(squatted.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(squatted.c_str(), 0777), 0);
    }
    const SingleInstance::Place place = SingleInstance::runtimeDirectory("probe");
    ASSERT_NE(place.directory, "") << place.error;
    EXPECT_EQ(place.directory.rfind(home.path().toStdString(), 0), 0u) << place.directory;

    std::vector<std::unique_ptr<Probe>> starts;
    for (int i = 0; i < 20; ++i)
        starts.push_back(std::make_unique<Probe>(
            QStringList{QString::fromStdString(place.directory), "key", QString::number(i)}));
    int listening = 0;
    int handedOver = 0;
    for (auto& start : starts) {
        ASSERT_TRUE(start->waitForLines(1));
        listening += start->lines().front() == "listening";
        handedOver += start->lines().front() == "handed-over";
    }
    EXPECT_EQ(listening, 1);
    EXPECT_EQ(handedOver, 19);
    if (plant)
        fs::remove(squatted);
}

// A socket path longer than an address can hold (a deep XDG_RUNTIME_DIR) still gives one instance.
TEST(SingleInstance, ALongDirectoryPathStillGivesOneInstance) {
    QTemporaryDir base;
    const std::string deep =
        base.path().toStdString() + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
    fs::create_directories(deep);
    SingleInstance first(deep, "probe", "key");
    std::vector<std::string> received;
    first.onText = [&](const std::string& text) { received.push_back(text); };
    ASSERT_EQ(first.claim(""), Claim::Listening) << first.error();
    EXPECT_GT(first.socketPath().size(), 108u);
    EXPECT_TRUE(fs::is_socket(first.socketPath()));

    Probe second({QString::fromStdString(deep), "key", "ring"});
    EXPECT_EQ(second.finish(), 0);
    EXPECT_EQ(second.lines(), std::vector<std::string>{"handed-over"});
    EXPECT_EQ(received, std::vector<std::string>{"ring"});
}

namespace {

int connectedTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// Whether the other end has closed the connection.
bool closedByPeer(int fd) {
    pollfd watched{fd, POLLIN, 0};
    char byte = 0;
    return poll(&watched, 1, 0) == 1 && recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// CPU time the process has used, in nanoseconds, from the user and system times of /proc/PID/stat. These
// count the threads that have ended too. The kernel derives them from its running sum, which has been
// seen to step back by a tick or two between readings; its CPU-time clock, read from outside, was once
// seconds too high.
std::uint64_t cpuNanoseconds(pid_t pid) {
    const std::string stat = testing_support::readText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(end + 1));
    std::string skipped;
    // After the name: state, then fields 4 to 13, then utime and stime.
    for (int i = 3; i <= 13; ++i)
        fields >> skipped;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    fields >> userTicks >> systemTicks;
    return (userTicks + systemTicks) * (1'000'000'000u / static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK)));
}

} // namespace

// A peer that connects and sends nothing is dropped after a few seconds; a start after it still hands
// its text over.
TEST(SingleInstance, AnIdlePeerIsDropped) {
    QTemporaryDir directory;
    SingleInstance running(directory.path().toStdString(), "probe", "key");
    std::vector<std::string> received;
    running.onText = [&](const std::string& text) { received.push_back(text); };
    ASSERT_EQ(running.claim(""), Claim::Listening) << running.error();
    const int idle = connectedTo(running.socketPath());
    ASSERT_GE(idle, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closedByPeer(idle); }, patienceMs))
        << "the idle peer is still held";
    close(idle);

    Probe later(claimArguments(directory, "key", "ring"));
    EXPECT_EQ(later.finish(), 0);
    EXPECT_EQ(received, std::vector<std::string>{"ring"});
}

// At its descriptor limit the instance waits for a descriptor to come free instead of being woken
// again and again by the connections it cannot take: over two seconds full of idle peers it uses next
// to no processor time.
TEST(SingleInstance, AtTheDescriptorLimitTheInstanceWaitsInsteadOfSpinning) {
    QTemporaryDir directory;
    Probe running(claimArguments(directory, "key", ""), [] {
        const rlimit few{40, 40};
        setrlimit(RLIMIT_NOFILE, &few);
    });
    ASSERT_TRUE(running.waitForLines(1));
    ASSERT_EQ(running.lines().front(), "listening");
    SingleInstance path(directory.path().toStdString(), "probe", "key");
    std::vector<int> peers;
    for (int i = 0; i < 80; ++i) {
        const int fd = connectedTo(path.socketPath());
        if (fd >= 0)
            peers.push_back(fd);
    }
    ASSERT_GT(peers.size(), 40u) << "the listening queue took fewer peers than the instance's limit";
    const std::uint64_t before = cpuNanoseconds(running.pid());
    QTest::qWait(2000);
    ASSERT_EQ(kill(running.pid(), 0), 0) << "the instance has ended";
    const std::uint64_t after = cpuNanoseconds(running.pid());
    // A step back of a tick or two is no time used.
    const std::uint64_t used = after > before ? after - before : 0;
    EXPECT_LT(used, 200'000'000u) << "the instance used " << used / 1'000'000 << " ms of processor time";
    for (const int fd : peers)
        close(fd);
}
