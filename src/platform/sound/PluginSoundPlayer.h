#pragma once

#include "platform/sound/OutputSettings.h"
#include "platform/sound/SoundPlayer.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace platform {

class AudioSystem;

// Plays sounds through SDL2's audio output without ever making its caller wait: the audio device is opened,
// and a WAV file read and converted, on a worker thread of its own, started at the first play.
//
// SDL2 lives in the sound plugin, which the worker loads when it starts, so a program that never rings
// never maps it. Without the plugin (missing, or not loadable) the player says why in one line on standard
// error and stays silent; plays and stops still return at once.
//
// A named WAV file has a second from the play to be ready; the built-in chime plays meanwhile, and
// instead of the file when it is not ready in time, cannot be read, or would take more than 64 MB once
// converted (said in one line on standard error). A file is converted to the device format once and looped
// from memory; a later play of the same, unchanged file (same path, size and modification time) reuses it.
// While a sound plays, a device that stops (the audio server went away, a headset was unplugged), that has
// not asked for sound for a second, or that could not be opened is tried again every few hundred
// milliseconds. While a sound plays, its output device is unmuted and kept at the settings' floor, and
// given back at the stop (see AudibleOutput). A stop closes the device, which silences
// at once what the audio server still holds; SDL audio and its connection to the server stay for
// `idleClose`, so that another ring soon after opens the device quickly.
class PluginSoundPlayer final : public SoundPlayer {
  public:
    // The most memory a converted sound may take (every sound is converted to AudioOutput's format).
    static constexpr std::uint64_t MaxSoundMegabytes = 64;
    static constexpr std::uint64_t MaxSoundBytes = MaxSoundMegabytes * 1024 * 1024;

    struct Timing {
        std::chrono::milliseconds idleClose{10000}; // how long SDL audio stays up after a stop
        std::chrono::milliseconds fileLimit{1000};  // how long a file may take to be ready
        // How long a play waits for its file before the chime fills in: a file that is ready at once plays
        // from the start, without the chime's first notes before it.
        std::chrono::milliseconds fileGrace{40};
        std::chrono::milliseconds retry{500}; // between attempts to open a device while a sound plays
        // Between looks at whether the open device still works, besides SDL's word when it stops.
        std::chrono::milliseconds checkDevice{250};
        // How long an open device that plays may go without asking for sound before it counts as lost, where
        // the audio system does not say that the server went away (SDL's PipeWire driver). A device plays
        // once looks this far apart have seen it ask: the buffers it takes at its opening, however many the
        // server wants, all come at once.
        std::chrono::milliseconds silentDevice{1000};
        // The same where the audio server may hold a stream for a while with nothing wrong (PulseAudio's
        // null sink, its "Dummy Output", until it next wakes, up to two seconds later: at a stream's start,
        // and when what records it changes) and the audio system says when the server goes away. A device
        // that does not play yet, and is opened again, gives the next one that long once more (here or
        // elsewhere, where a new stream to SDL's PipeWire driver may take its first buffer and no more): so
        // whatever a server's timing, a ring settles on one device instead of playing its first moment over
        // and over.
        std::chrono::milliseconds heldStream{4000};
    };

    // Loads the plugin from the program's own place (see soundPluginPath()).
    PluginSoundPlayer();
    // The same, its stream described and its output made audible as `settings` say. The names go into the
    // environment (PULSE_PROP) for the audio server's client library: build it on the main thread, early.
    explicit PluginSoundPlayer(OutputSettings settings);
    // Loads the plugin from `pluginPath`.
    explicit PluginSoundPlayer(std::string pluginPath);
    PluginSoundPlayer(std::string pluginPath, Timing timing, OutputSettings settings = {});
    // Plays through `audio` instead of the plugin's audio system, which must outlive the player's worker.
    PluginSoundPlayer(AudioSystem& audio, Timing timing, OutputSettings settings = {});
    ~PluginSoundPlayer() override;
    PluginSoundPlayer(const PluginSoundPlayer&) = delete;
    PluginSoundPlayer& operator=(const PluginSoundPlayer&) = delete;

    void playLooping(const std::string& name) override;
    void playLoopingIn(const std::string& name, std::chrono::milliseconds delay) override;
    void stop() override;

  private:
    struct Shared;
    class Worker;

    void send(bool play, const std::string& name, std::chrono::steady_clock::time_point startAt = {});

    Timing m_timing;
    OutputSettings m_settings;
    // A play asked for ahead of its moment, which a play of the same name at the moment goes on with.
    struct Prepared {
        std::string name;
        std::chrono::steady_clock::time_point at;
    };
    std::optional<Prepared> m_prepared;
    std::optional<std::string> m_pluginPath; // none: the program's own place, worked out by the worker
    AudioSystem* m_audio = nullptr;          // given instead of the plugin's
    std::shared_ptr<Shared> m_shared;
    std::uint64_t m_serial = 0;
    std::thread m_thread; // started at the first play
};

} // namespace platform
