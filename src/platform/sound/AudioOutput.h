#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Interleaved 16-bit frames in the device format.
using DeviceSamples = std::vector<std::int16_t>;

// One audio output device that loops a sound from memory. Every call comes from one thread, the sound
// player's worker: opening a device can take as long as the audio server takes to answer, so no other
// thread ever waits for it. The real one lives in the sound plugin (see AudioSystem).
class AudioOutput {
  public:
    // The device format: every sound is converted to it before it plays.
    static constexpr int SampleRate = 48000;
    static constexpr int Channels = 2;
    static constexpr int FrameBytes = Channels * int(sizeof(std::int16_t));
    // When a sound starts: the device plays silence until then. The default, long past, is at once.
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~AudioOutput() = default;

    // Starts the audio system, which connects to the audio server. False with the reason in `error()`.
    virtual bool start() = 0;
    // Starts the audio system unless it runs, and opens the default device playing `sound` from its
    // beginning at `startAt`, `serial` being the play request it answers. False with the reason in `error()`
    // when there is no device; the audio system is then quit, so the next attempt starts afresh. The first
    // device opened for a play makes its output audible, as the output's settings say, until playEnded().
    virtual bool open(std::shared_ptr<const DeviceSamples> sound, std::uint64_t serial,
                      TimePoint startAt) = 0;
    // Closes the device, which drops whatever the audio server still holds of the sound, but keeps the
    // audio system and its connection to the server, so that the next open is quick.
    virtual void closeDevice() = 0;
    // Closes the device and quits the audio system, so that the next open reads the environment afresh and
    // reconnects to the audio server.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool isStarted() const = 0;
    // The device stopped by itself: the audio server went away or the device was unplugged.
    virtual bool lost() const = 0;
    // How many times an open device has asked for sound so far; it never goes down. An open device plays
    // (it is never paused), so it asks every buffer's time: one that stops asking has lost its stream,
    // whether or not the audio system noticed.
    virtual std::uint64_t callbacks() const = 0;
    // Whether the audio server may leave a stream unserved for a while with nothing wrong (PulseAudio's
    // null sink does until it next wakes: at a stream's start, and when what records it changes), and the
    // audio system says by itself when the server goes away (lost()). Elsewhere a device that stops
    // asking for sound, or takes its first buffers and no more, is stuck.
    virtual bool serverMayHoldStreams() const = 0;
    virtual const std::string& error() const = 0;

    // Replaces what the open device plays with `sound`, from its beginning at `startAt`.
    virtual void play(std::shared_ptr<const DeviceSamples> sound, std::uint64_t serial,
                      TimePoint startAt) = 0;
    // A device opened for a sound that starts at once may first take a small buffer, so that its first sound
    // comes quickly, and play with the large one after the first moments. When it should move to the large
    // buffer: none for a device that needs no move, `now` when it is due. settle() makes the move, the sound
    // going on where it stopped; false with the reason in `error()` when no device is open afterwards.
    virtual std::optional<TimePoint> settleDue(TimePoint /*now*/) const { return std::nullopt; }
    virtual bool settle() { return true; }
    // The play has ended (a stop, or the player's end): the output device's mute and volume are given back
    // as they were before the play, where the user has not changed them since. Waits for the audio server
    // a little while at most.
    virtual void playEnded() = 0;
};

} // namespace platform
