#pragma once

#include "platform/sound/Mixer.h"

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
// The stream is found by the process id that libpulse and PipeWire give every stream, so it is the one
// that SDL opened, whichever of its drivers reaches the server.
class PulseMixer final : private Mixer {
  public:
    using Say = std::function<void(const std::string&)>;

    // `floorPercent` 1 to 100; `clientName` names this mixer's own connection; `say` prints one line.
    PulseMixer(int floorPercent, std::string clientName, Say say);
    ~PulseMixer() override;
    PulseMixer(const PulseMixer&) = delete;
    PulseMixer& operator=(const PulseMixer&) = delete;

    // A stream starts to play: its output is made audible, and kept so wherever it goes. Returns at once.
    void begin();
    // The stream has ended: gives back what was changed. Waits for the server at most `limit`.
    void end(std::chrono::milliseconds limit = std::chrono::milliseconds(1500));

  private:
    void run();
    bool connect();
    void disconnect();
    bool ready() const;
    // The sink that this process's newest stream plays on, or empty.
    std::string streamSink();
    // Runs the server's events for at most `timeout` (negative: until an event).
    void iterate(std::chrono::milliseconds timeout);
    // Waits for `operation` to finish and releases it; false when it failed or the server went away.
    bool await(pa_operation* operation);

    bool reachable() override { return ready(); }
    std::optional<SinkLevel> level(const std::string& sink) override;
    bool setMuted(const std::string& sink, bool muted) override;
    bool setVolume(const std::string& sink, const ChannelVolumes& volume) override;

    const int m_floor;
    const std::string m_clientName;
    const Say m_say;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_wanted = false; // a stream plays
    bool m_quit = false;
    std::uint64_t m_ends = 0;     // ends asked for
    std::uint64_t m_endsDone = 0; // ends carried out

    // The mixer thread's own.
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_streamsChanged = false;
    std::thread m_thread;
};

} // namespace platform
