// Measures the time from a ring to the first sound at the audio server: a child process runs the
// program's sound player (bench/ring/RingPlayer.cpp); this process records the default sink's monitor
// through PulseAudio (or PipeWire's PulseAudio server) in pieces of 2.5 ms and notes when the first sample
// that is not zero was played.
//
//   ring-to-sound PLAYER [--processes N] [--rings N] [--sound NAME] [--bare] [--at MS]
//
// After one process that warms up, each of N processes (default 5) rings N times (default 6): its first ring
// loads the sound plugin (SDL2 and the libraries it brings in), starts SDL and opens the device; the later
// ones come 1.5 s after a stop, SDL still started and the device opened anew. The player has Qt's widgets up
// before the first ring, as the program has; with --bare it has not, and its first ring loads more libraries.
// Prints every time and the median and maximum of the first rings and of the later ones.
//
// With --at MS each ring is an alarm whose moment is known: the player is asked to play MS milliseconds
// ahead (its device opens at once, silent), and at the moment it is asked to play again, as the alarm's
// check does when the moment comes. The time is then from the moment to the first sound, negative when
// the sound came early.
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int rate = 48000;
constexpr int channels = 2;
constexpr int pieceFrames = 120; // 2.5 ms

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Records the monitor and keeps the time at which the latest non-zero sample was played, and the time
// of the latest piece.
class Recorder {
  public:
    bool start() {
        pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, rate, channels};
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.fragsize = pieceFrames * channels * 2;
        int error = 0;
        m_stream = pa_simple_new(nullptr, "ring-to-sound", PA_STREAM_RECORD, "@DEFAULT_MONITOR@", "monitor",
                                 &sampleFormat, nullptr, &attr, &error);
        if (m_stream == nullptr) {
            std::fprintf(stderr, "cannot record the monitor: %s\n", pa_strerror(error));
            return false;
        }
        m_thread = std::thread([this] { run(); });
        return true;
    }
    ~Recorder() {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
        if (m_stream != nullptr)
            pa_simple_free(m_stream);
    }
    // The play time of the first non-zero sample recorded after `since`, or 0 while there is none.
    long long firstSoundAfter(long long since) const {
        const long long sound = m_firstSoundAfterQuiet.load();
        return sound > since ? sound : 0;
    }
    long long quietSince() const { return m_quietSince.load(); }

  private:
    void run() {
        std::int16_t piece[pieceFrames * channels];
        bool loud = false;
        while (m_running) {
            if (pa_simple_read(m_stream, piece, sizeof piece, nullptr) < 0)
                break;
            const long long now = monotonicNanoseconds();
            pa_usec_t latency = pa_simple_get_latency(m_stream, nullptr);
            int first = -1;
            for (int i = 0; i < pieceFrames * channels && first < 0; ++i)
                if (piece[i] != 0)
                    first = i / channels;
            if (first < 0) {
                if (loud)
                    m_quietSince = now;
                loud = false;
                continue;
            }
            if (!loud) {
                // When the sample was played: the piece ends `latency` ago, the sample lies before that.
                const long long end = now - (long long)latency * 1000;
                m_firstSoundAfterQuiet = end - (long long)(pieceFrames - first) * 1000000000LL / rate;
            }
            loud = true;
        }
    }

    pa_simple* m_stream = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_running{true};
    std::atomic<long long> m_firstSoundAfterQuiet{0};
    std::atomic<long long> m_quietSince{0};
};

struct Child {
    pid_t pid = -1;
    FILE* in = nullptr;
    FILE* out = nullptr;

    long long send(const std::string& command) {
        std::fprintf(in, "%s\n", command.c_str());
        std::fflush(in);
        char line[64] = {};
        if (!std::fgets(line, sizeof line, out))
            return 0;
        return std::atoll(line);
    }
};

Child startPlayer(const char* program, bool bare) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0)
        std::exit(1);
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        execl(program, program, bare ? "--bare" : nullptr, nullptr);
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    child.in = fdopen(toChild[1], "w");
    child.out = fdopen(fromChild[0], "r");
    char line[64] = {};
    if (!std::fgets(line, sizeof line, child.out) || std::strncmp(line, "ready", 5) != 0) {
        std::fprintf(stderr, "the player did not start\n");
        std::exit(1);
    }
    return child;
}

bool waitFor(auto condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

void summary(const char* what, std::vector<double> values, double goal) {
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    std::printf("%-12s median %6.1f ms  max %6.1f ms  (%zu rings, goal %.0f ms: %s)\n", what,
                values[values.size() / 2], values.back(), values.size(), goal,
                values.back() <= goal ? "met" : "not met");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PLAYER [--processes N] [--rings N] [--sound NAME] [--bare]\n",
                     argv[0]);
        return 2;
    }
    int processes = 5, rings = 6;
    long long ahead = -1;
    bool bare = false;
    std::string sound = "C:\\Windows\\Media\\Chord.wav";
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--bare")
            bare = true;
        else if (i + 1 == argc)
            break;
        else if (option == "--processes")
            processes = std::atoi(argv[++i]);
        else if (option == "--rings")
            rings = std::atoi(argv[++i]);
        else if (option == "--sound")
            sound = argv[++i];
        else if (option == "--at")
            ahead = std::atoll(argv[++i]);
    }
    Recorder recorder;
    if (!recorder.start())
        return 1;
    std::vector<double> first, later;
    // Process 0 warms up the recording and the caches and is not counted.
    for (int p = 0; p <= processes; ++p) {
        Child child = startPlayer(argv[1], bare);
        for (int r = 0; r < rings; ++r) {
            long long rung = 0, since = 0;
            if (ahead >= 0) {
                since = monotonicNanoseconds();
                rung = child.send("prepare " + std::to_string(ahead) + " " + sound);
                std::this_thread::sleep_for(
                    std::chrono::nanoseconds(std::max(0LL, rung - monotonicNanoseconds())));
                child.send("play " + sound);
            } else {
                rung = since = child.send("play " + sound);
            }
            // The server's figure for the recording's latency jitters by a few milliseconds, so a sound that
            // starts within them of the request can seem to start before it: the quiet kept before each
            // ring tells any sound within that margin for this ring's.
            const long long margin = 50000000;
            long long heard = 0;
            if (!waitFor([&] { return (heard = recorder.firstSoundAfter(since - margin)) != 0; },
                         std::chrono::seconds(5))) {
                std::printf("process %d ring %d: no sound within 5 s\n", p, r + 1);
                continue;
            }
            const double ms = double(heard - rung) / 1e6;
            std::printf("process %d ring %d: %.1f ms%s\n", p, r + 1, ms, p == 0 ? " (warm-up)" : "");
            if (p > 0)
                (r == 0 ? first : later).push_back(ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const long long stopped = child.send("stop");
            waitFor([&] { return recorder.quietSince() > stopped; }, std::chrono::seconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        child.send("quit");
        fclose(child.in);
        waitpid(child.pid, nullptr, 0);
        fclose(child.out);
    }
    if (ahead >= 0) {
        summary("at moment", first, 50);
        summary("moment later", later, 50);
    } else {
        summary("first ring", first, 50);
        summary("later rings", later, 20);
    }
    return 0;
}
