#include "platform/sound/sdl/SdlAudioOutput.h"

#include "platform/sound/mixer/PulseMixer.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>

namespace platform {

namespace {

// About 170 ms at 48 kHz: the audio server holds one buffer ahead of what it plays, which rides out a busy
// machine without gaps. A buffer of 85 ms made the audio threads wake 80 times a second while ringing, a
// third of a ring's CPU; this one, about 35. A longer one would keep sounding that long after Stop, and
// SDL waits two buffers' time when it closes the device. A ring is not held up by that: each ring opens
// a new device.
constexpr Uint16 bufferFrames = 8192;
// SDL opens a device paused and starts its audio thread before it returns, so the thread most often writes
// a whole buffer of silence before the device can be unpaused: with the large buffer, a sound meant to
// start at once came 170 ms late. A device for such a sound opens with this buffer, about 21 ms, and moves
// to the large one once the sound has played through once, or after `quickLimit` for a long sound. The
// small buffer makes the audio threads and the server wake five times as often, so it is kept no longer.
constexpr Uint16 quickFrames = 1024;
constexpr std::uint64_t quickLimitFrames = 10 * AudioOutput::SampleRate;
// How often the worker looks whether a quick device that should be through has finished its part: the
// server may have held its stream a while before it played.
constexpr auto quickPoll = std::chrono::milliseconds(20);

// libasound writes its own errors to standard error ("ALSA lib pcm.c:...: Unknown PCM default"), some eight
// lines for each device that cannot be opened, and a ring without sound tries again twice a second. While
// one lives, it gives libasound a handler that drops them; the player says in one line of its own that there
// is no device. The plugin does not link libasound: it only reaches the copy that SDL's ALSA driver has
// loaded, if any, and holds it no longer than itself.
class QuietAlsa {
  public:
    QuietAlsa() : m_library(::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
        if (m_library == nullptr)
            return;
        m_setHandler = reinterpret_cast<SetHandler>(::dlsym(m_library, "snd_lib_error_set_handler"));
        if (m_setHandler != nullptr)
            m_setHandler(drop);
    }
    ~QuietAlsa() {
        // Back to libasound's own handler, before the reference taken above goes.
        if (m_setHandler != nullptr)
            m_setHandler(nullptr);
        if (m_library != nullptr)
            ::dlclose(m_library);
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

  private:
    using Handler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                             ...);
    using SetHandler = int (*)(Handler);
    static void drop(const char*, int, const char*, int, const char*, ...) {}

    void* m_library;
    SetHandler m_setHandler = nullptr;
};

} // namespace

SdlAudioOutput::SdlAudioOutput(const std::atomic<std::uint64_t>& stoppedAfter,
                               std::function<void()> deviceLost, OutputSettings settings,
                               AudioSystem::Say say)
    : m_stoppedAfter(stoppedAfter), m_deviceLost(std::move(deviceLost)), m_settings(std::move(settings)),
      m_say(std::move(say)) {}

SdlAudioOutput::~SdlAudioOutput() {
    close();
    playEnded();
}

bool SdlAudioOutput::start() {
    if (m_started)
        return true;
    // Qt handles SIGINT and SIGTERM; SDL must not take them over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A WAV file cut short is refused (and the chime plays) rather than played in part.
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
    // What the desktop's sound settings show for the stream. SDL 2.26's PulseAudio driver takes the names
    // but not the role, which libpulse reads from PULSE_PROP (set by the player); its PipeWire driver and
    // later PulseAudio drivers take the role from the hint.
    if (!m_settings.applicationName.empty())
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, m_settings.applicationName.c_str());
    if (!m_settings.streamName.empty())
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, m_settings.streamName.c_str());
    if (!m_settings.role.empty())
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, m_settings.role.c_str());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        m_error = SDL_GetError();
        return false;
    }
    m_started = true;
    // SDL reports a lost device as an event, which it posts from its audio thread: watching for it tells
    // the player at once, with no need to look every so often.
    SDL_AddEventWatch(watchEvents, this);
    return true;
}

bool SdlAudioOutput::open(std::shared_ptr<const DeviceSamples> sound, std::uint64_t serial,
                          TimePoint startAt) {
    closeDevice();
    const bool wasStarted = m_started;
    if (!start())
        return false;

    // The sound is in place before the audio thread starts, and the device is unpaused as soon as it is
    // open, so that its first buffer is most often the sound's beginning rather than silence.
    m_sound = sound;
    m_serial = serial;
    m_position = 0;
    m_startAt = startAt;
    // The output is made audible once the device plays along (it has asked for its second buffer: the
    // audio thread then starts the mixer); the mixer follows the stream from then on, through devices
    // opened again, until the play ends. Asking the server about a stream it still holds (PulseAudio's
    // idle null sink holds a new one until it next wakes) kept it held longer. A sound that starts at a
    // moment ahead needs the mixer too, to know how long the server holds what it is given.
    const bool ahead = startAt > std::chrono::steady_clock::now();
    if ((m_settings.audibleFloor > 0 || ahead) && !m_mixer)
        m_mixer = std::make_unique<PulseMixer>(
            m_settings.audibleFloor,
            m_settings.applicationName.empty() ? "sound" : m_settings.applicationName, m_say,
            [this] { return m_framesWritten.load(std::memory_order_relaxed); },
            [this](PulseMixer::Clock::time_point, std::chrono::microseconds latency, std::uint64_t frames) {
                measured(latency, frames);
            });
    if (m_mixer && ahead)
        m_mixer->measureUntil(startAt);
    // A sound due at once takes the small buffer first, where it is heard: SDL's disk and dummy drivers are
    // not, and their one device keeps one buffer.
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool heard =
        driver != nullptr && std::strcmp(driver, "disk") != 0 && std::strcmp(driver, "dummy") != 0;
    if (!openDevice(!ahead && heard, ahead)) {
        close();
        // SDL audio that was already running may hold a connection to an audio server that has since
        // gone away and come back: one more try starts afresh.
        return wasStarted && open(std::move(sound), serial, startAt);
    }
    return true;
}

bool SdlAudioOutput::openDevice(bool quick, bool ahead) {
    m_framesWritten = 0;
    m_lead = 0;
    m_mixerWanted = m_mixer && (m_settings.audibleFloor > 0 || ahead);
    m_quick = quick;
    // A retired quick device's thread reads its flag until settle() has closed it.
    if (quick)
        m_quickRetired = false;
    m_quickLeft = quickLimitFrames;
    m_quickDone = false;
    if (quick && m_sound && !m_sound->empty())
        m_quickEndsAt =
            std::chrono::steady_clock::now() +
            std::chrono::microseconds(std::min<std::uint64_t>(quickLimitFrames, frames(*m_sound)) * 1000000 /
                                      SampleRate);
    SDL_AudioSpec wanted{};
    wanted.freq = SampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = Channels;
    wanted.samples = quick ? quickFrames : bufferFrames;
    wanted.callback = quick ? fillQuick : fill;
    wanted.userdata = this;
    // No changes allowed: SDL converts to whatever the hardware wants, so our buffers stay in one format.
    {
        // SDL's ALSA driver, when that is the one SDL started, has loaded libasound by now.
        const QuietAlsa quiet;
        m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    }
    if (m_device == 0) {
        m_error = SDL_GetError();
        return false;
    }
    SDL_PauseAudioDevice(m_device, 0);
    m_error.clear();
    return true;
}

std::optional<AudioOutput::TimePoint> SdlAudioOutput::settleDue(TimePoint now) const {
    if (m_device == 0 || !m_quick)
        return std::nullopt;
    if (m_quickDone.load(std::memory_order_acquire))
        return now;
    return std::max(m_quickEndsAt, now + quickPoll);
}

bool SdlAudioOutput::settle() {
    if (m_device == 0 || !m_quick)
        return true;
    // The quick device has written its part and plays out what the server holds of it; from here on its
    // audio thread writes silence and touches nothing else, so the large device, opened before the quick
    // one closes (which takes two of its buffers' time), goes on at once from where it stopped.
    const SDL_AudioDeviceID quick = m_device;
    SDL_LockAudioDevice(quick);
    m_quickRetired = true;
    SDL_UnlockAudioDevice(quick);
    m_startAt = {};
    const bool opened = openDevice(false, false);
    SDL_CloseAudioDevice(quick);
    if (!opened) {
        m_sound.reset();
        m_serial = 0;
        m_position = 0;
    }
    return opened;
}

void SdlAudioOutput::closeDevice() {
    if (m_device != 0)
        SDL_CloseAudioDevice(m_device);
    m_device = 0;
    m_sound.reset();
    m_serial = 0;
    m_position = 0;
}

void SdlAudioOutput::close() {
    closeDevice();
    if (m_started) {
        SDL_DelEventWatch(watchEvents, this);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    m_started = false;
}

bool SdlAudioOutput::lost() const {
    return m_device != 0 && SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED;
}

bool SdlAudioOutput::serverMayHoldStreams() const {
    // SDL's PulseAudio driver (to PulseAudio or to PipeWire's PulseAudio service) writes what the server
    // asks for, which a null sink does only when it next wakes, and reports a stream or connection that
    // failed; through SDL's PipeWire driver the graph pulls the stream every cycle, and a server that went
    // away goes unreported.
    const char* driver = m_started ? SDL_GetCurrentAudioDriver() : nullptr;
    return driver != nullptr && std::strcmp(driver, "pulseaudio") == 0;
}

void SdlAudioOutput::play(std::shared_ptr<const DeviceSamples> sound, std::uint64_t serial,
                          TimePoint startAt) {
    if (m_device == 0)
        return;
    SDL_LockAudioDevice(m_device);
    m_sound.swap(sound);
    m_serial = serial;
    m_position = 0;
    m_startAt = startAt;
    // A quick device plays the new sound's first moments too.
    if (m_quick) {
        m_quickLeft = quickLimitFrames;
        m_quickDone = false;
        m_quickEndsAt = std::max(startAt, std::chrono::steady_clock::now()) +
                        std::chrono::microseconds(
                            std::min<std::uint64_t>(quickLimitFrames, m_sound ? frames(*m_sound) : 0) *
                            1000000 / SampleRate);
    }
    SDL_UnlockAudioDevice(m_device);
    if (m_mixer && startAt > std::chrono::steady_clock::now())
        m_mixer->measureUntil(startAt);
    // The sound that played before is released here, outside the lock.
}

void SdlAudioOutput::measured(std::chrono::microseconds latency, std::uint64_t frames) {
    // The server's figure is how much it held of the stream at its last look, which it takes as it is
    // given a buffer: how long a buffer written now waits before it plays. It jitters by some milliseconds,
    // and one taken before the stream has started says nothing: the middle one of the stream's counts.
    if (frames == 0)
        return;
    if (frames < m_measuredFrames)
        m_measuredLatencies.clear(); // a new stream
    m_measuredFrames = frames;
    m_measuredLatencies.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(latency).count());
    std::vector<std::int64_t> sorted = m_measuredLatencies;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    m_lead = sorted[sorted.size() / 2];
}

void SdlAudioOutput::playEnded() {
    if (m_mixer)
        m_mixer->end();
}

AudioSystem::Decoded SdlAudioOutput::decode(const std::string& wavBytes, std::uint64_t limit) {
    AudioSystem::Decoded result;
    SDL_RWops* source =
        SDL_RWFromConstMem(wavBytes.data(), int(std::min<std::size_t>(wavBytes.size(), INT_MAX)));
    if (source == nullptr)
        return result;
    SDL_AudioSpec format;
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV_RW(source, 1, &format, &data, &length) == nullptr)
        return result;

    // SDL_AudioCVT converts the whole clip at once; an SDL_AudioStream would drop the end of a resampled
    // clip.
    SDL_AudioCVT cvt;
    const Uint32 frameBytes = SDL_AUDIO_BITSIZE(format.format) / 8 * format.channels;
    if (frameBytes != 0 && format.freq > 0 &&
        SDL_BuildAudioCVT(&cvt, format.format, format.channels, format.freq, AUDIO_S16SYS, Channels,
                          SampleRate) >= 0) {
        length -= length % frameBytes;
        const std::uint64_t frames = length / frameBytes;
        const std::uint64_t converted =
            (frames * SampleRate + std::uint64_t(format.freq) - 1) / std::uint64_t(format.freq) * FrameBytes;
        if (converted > limit) {
            result.tooLarge = true;
        } else if (length > 0 && length <= Uint32(INT_MAX / cvt.len_mult)) {
            try {
                std::vector<Uint8> buffer(std::size_t(length) * std::size_t(cvt.len_mult));
                std::memcpy(buffer.data(), data, length);
                SDL_FreeWAV(data);
                data = nullptr;
                cvt.buf = buffer.data();
                cvt.len = int(length);
                // A clip of a few frames at a very high rate converts to nothing, and an empty vector's
                // data() may be null, which memcpy must never be given.
                if (SDL_ConvertAudio(&cvt) == 0 && cvt.len_cvt >= FrameBytes) {
                    result.samples.resize(std::size_t(cvt.len_cvt) / FrameBytes * Channels);
                    std::memcpy(result.samples.data(), buffer.data(),
                                result.samples.size() * sizeof(std::int16_t));
                }
            } catch (const std::bad_alloc&) {
                // A sound too large to hold in memory rings with the chime like any other unplayable name.
                result.samples.clear();
            }
        }
    }
    SDL_FreeWAV(data);
    return result;
}

int SdlAudioOutput::watchEvents(void* output, SDL_Event* event) {
    if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0)
        static_cast<SdlAudioOutput*>(output)->m_deviceLost();
    return 0;
}

void SdlAudioOutput::releaseThreadState() {
    SDL_TLSCleanup();
}

// The quick device's audio thread: silent once the large device has taken over.
void SdlAudioOutput::fillQuick(void* output, std::uint8_t* stream, int length) {
    if (static_cast<SdlAudioOutput*>(output)->m_quickRetired) {
        std::memset(stream, 0, std::size_t(length));
        return;
    }
    fill(output, stream, length);
}

// Runs on SDL's audio thread with the device locked: it only copies, wrapping round the loop.
void SdlAudioOutput::fill(void* output, std::uint8_t* stream, int length) {
    auto& self = *static_cast<SdlAudioOutput*>(output);
    self.m_callbacks.fetch_add(1, std::memory_order_relaxed);
    const std::uint64_t written =
        self.m_framesWritten.fetch_add(std::uint64_t(length) / FrameBytes, std::memory_order_relaxed);
    if (written > 0 && self.m_mixerWanted) {
        self.m_mixerWanted = false;
        self.m_mixer->begin();
    }
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    std::size_t wanted = std::size_t(length) / sizeof(std::int16_t);
    const DeviceSamples* sound = self.m_sound.get();
    if (sound == nullptr || sound->empty() ||
        self.m_serial <= self.m_stoppedAfter.load(std::memory_order_acquire)) {
        std::memset(stream, 0, std::size_t(length));
        return;
    }
    // A sound that starts at a known moment: the buffer that the server plays across that moment holds
    // silence up to it. A buffer written now plays after what the server holds, which the mixer measures;
    // until it has, SDL's asking for a buffer when the server has about run out of the one before says that
    // it plays from about now.
    const auto playsAt = std::chrono::steady_clock::now() +
                         std::chrono::nanoseconds(self.m_lead.load(std::memory_order_relaxed));
    if (self.m_startAt > playsAt) {
        const auto ahead = std::chrono::duration_cast<std::chrono::microseconds>(self.m_startAt - playsAt);
        const std::size_t silent =
            std::min(wanted, std::size_t(ahead.count() * SampleRate / 1000000) * Channels);
        std::memset(out, 0, silent * sizeof(std::int16_t));
        out += silent;
        wanted -= silent;
    }
    while (wanted > 0) {
        // A quick device plays its part, then silence until the large device takes over from where it
        // stopped.
        if (self.m_quick && self.m_quickLeft == 0) {
            std::memset(out, 0, wanted * sizeof(std::int16_t));
            self.m_quickDone.store(true, std::memory_order_release);
            break;
        }
        std::size_t count = std::min(wanted, sound->size() - self.m_position);
        if (self.m_quick)
            count = std::min<std::size_t>(count, self.m_quickLeft * Channels);
        std::memcpy(out, sound->data() + self.m_position, count * sizeof(std::int16_t));
        out += count;
        wanted -= count;
        self.m_position = (self.m_position + count) % sound->size();
        if (self.m_quick)
            self.m_quickLeft = self.m_position == 0 ? 0 : self.m_quickLeft - count / Channels;
    }
}

} // namespace platform
