#pragma once

#include "platform/sound/mixer/Mixer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct pa_context;
struct pa_mainloop;
struct pa_operation;

namespace platform {

// Keeps the output of this process's playing stream audible through the audio server's own client
// interface, PulseAudio's, which PipeWire's pipewire-pulse serves as well, and gives back what it changed
// (the rules are AudibleOutput's). It works on a thread of its own, which waits on the server's socket
// while a stream plays and sleeps otherwise: it follows the stream to another output, and connects again
// to a server that went away and came back.
//
// The stream is found by the process id that libpulse gives every stream (and the player gives PipeWire's
// through PIPEWIRE_PROPS), so it is the one that SDL opened, whichever of its drivers reaches the server.
//
// It also measures, when asked, how long the server holds the stream's sound before it plays it, so that a
// sound can start at a given moment. A floor of 0 only follows the stream for that, and never touches the
// output.
class PulseMixer final : private Mixer {
  public:
    using Say = std::function<void(const std::string&)>;
    using Clock = std::chrono::steady_clock;
    // How many frames the stream has been given so far.
    using FramesWritten = std::function<std::uint64_t()>;
    // A measurement: at `at`, the frame after the first `frames` was to play `latency` later.
    using Measured =
        std::function<void(Clock::time_point at, std::chrono::microseconds latency, std::uint64_t frames)>;

    // `floorPercent` 0 to 100; `clientName` names this mixer's own connection; `say` prints one line.
    PulseMixer(int floorPercent, std::string clientName, Say say, FramesWritten framesWritten = {},
               Measured measured = {});
    ~PulseMixer() override;
    PulseMixer(const PulseMixer&) = delete;
    PulseMixer& operator=(const PulseMixer&) = delete;

    // A stream starts to play: its output is made audible, and kept so wherever it goes. Returns at once.
    void begin();
    // The stream has ended: gives back what was changed. Waits for the server at most `limit`.
    void end(std::chrono::milliseconds limit = std::chrono::milliseconds(1500));
    // Measures the stream's latency every so often until `until`, while it plays.
    void measureUntil(Clock::time_point until);

  private:
    void run();
    bool connect();
    void disconnect();
    bool ready() const;
    // The sink that this process's newest stream plays on, or empty.
    std::string streamSink();
    // Runs the server's events for at most `timeout` (negative: until an event).
    void poke();
    void iterate(std::chrono::milliseconds timeout);
    // Waits for `operation` to finish and releases it; false when it failed or the server went away.
    bool await(pa_operation* operation);
    void measureLatency();

    bool reachable() override { return ready(); }
    std::optional<SinkLevel> level(const std::string& sink) override;
    bool setMuted(const std::string& sink, bool muted) override;
    bool setVolume(const std::string& sink, const ChannelVolumes& volume) override;

    const int m_floor;
    const std::string m_clientName;
    const Say m_say;
    const FramesWritten m_framesWritten;
    const Measured m_measured;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_wanted = false; // a stream plays
    bool m_quit = false;
    std::uint64_t m_ends = 0;     // ends asked for
    std::uint64_t m_endsDone = 0; // ends carried out
    Clock::time_point m_measureUntil;

    // The mixer thread's own.
    pa_mainloop* m_loop = nullptr;
    // Requests from other threads, counted before each wakes the loop. The loop's prepare drains its
    // wake-up pipe, so a request made between the loop's look at its state and that prepare would
    // otherwise be lost, and the loop would wait for ever: the loop wakes itself for any request it has
    // not yet seen.
    std::atomic<std::uint64_t> m_pokes{0};
    std::uint64_t m_seenPokes = 0;
    pa_context* m_context = nullptr;
    bool m_streamsChanged = false;
    std::uint32_t m_stream = std::uint32_t(-1); // the stream followed: its index at the server
    std::thread m_thread;
};

} // namespace platform
