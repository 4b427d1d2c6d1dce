#include "platform/SdlSoundPlayer.h"

#include "platform/Chime.h"

#include <QTimer>
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace platform {

namespace {

// About 21 ms at 48 kHz: short enough that a stop is heard at once, long enough not to starve.
constexpr Uint16 bufferFrames = 1024;

void reportNoDevice() {
    std::fprintf(stderr, "zorvo-alarm-clock: no audio device: %s\n", SDL_GetError());
}

// Converts decoded WAV data to interleaved device-format frames; empty when SDL cannot convert it.
// SDL_AudioCVT converts the whole clip at once; an SDL_AudioStream would drop the end of a resampled clip.
std::vector<std::int16_t> toDeviceFormat(const SDL_AudioSpec& audioSpec, const Uint8* data, Uint32 length) {
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, audioSpec.format, audioSpec.channels, audioSpec.freq, AUDIO_S16SYS,
                          SdlSoundPlayer::Channels, SdlSoundPlayer::SampleRate) < 0)
        return {};
    const Uint32 frameBytes = SDL_AUDIO_BITSIZE(audioSpec.format) / 8 * audioSpec.channels;
    if (frameBytes == 0)
        return {};
    length -= length % frameBytes;
    if (length == 0 || length > static_cast<Uint32>(INT_MAX / cvt.len_mult))
        return {};

    std::vector<Uint8> buffer(std::size_t(length) * cvt.len_mult);
    std::memcpy(buffer.data(), data, length);
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(length);
    if (SDL_ConvertAudio(&cvt) != 0)
        return {};

    const std::size_t deviceFrameBytes = sizeof(std::int16_t) * SdlSoundPlayer::Channels;
    std::vector<std::int16_t> samples(std::size_t(cvt.len_cvt) / deviceFrameBytes * SdlSoundPlayer::Channels);
    std::memcpy(samples.data(), buffer.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

// The WAV file at `path` in device format, or nothing when `path` names no loadable, non-empty WAV file.
std::vector<std::int16_t> loadWav(const std::string& path) {
    // Only regular files: reading a FIFO or a device could block the caller.
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        return {};
    SDL_AudioSpec audioSpec;
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV(path.c_str(), &audioSpec, &data, &length) == nullptr)
        return {};
    std::vector<std::int16_t> samples;
    try {
        samples = toDeviceFormat(audioSpec, data, length);
    } catch (const std::bad_alloc&) {
        // A file too large to hold in memory rings with the chime like any other unplayable name.
    }
    SDL_FreeWAV(data);
    return samples;
}

} // namespace

SdlSoundPlayer::SdlSoundPlayer(std::chrono::milliseconds idleClose)
    : m_idleClose(std::make_unique<QTimer>()) {
    m_idleClose->setSingleShot(true);
    m_idleClose->setInterval(idleClose);
    QObject::connect(m_idleClose.get(), &QTimer::timeout, [this] { closeDevice(); });
}

SdlSoundPlayer::~SdlSoundPlayer() {
    closeDevice();
}

void SdlSoundPlayer::playLooping(const std::string& name) {
    m_idleClose->stop();
    if (!openDevice())
        return;
    std::vector<std::int16_t> sound = loadWav(name);
    if (sound.empty())
        sound = chime();

    SDL_LockAudioDevice(m_device);
    m_playing.swap(sound);
    m_position = 0;
    SDL_UnlockAudioDevice(m_device);
    SDL_PauseAudioDevice(m_device, 0);
    // The sound that played before is freed here, outside the lock.
}

void SdlSoundPlayer::stop() {
    if (m_device == 0)
        return;
    SDL_PauseAudioDevice(m_device, 1);
    std::vector<std::int16_t> released;
    SDL_LockAudioDevice(m_device);
    m_playing.swap(released);
    m_position = 0;
    SDL_UnlockAudioDevice(m_device);
    m_idleClose->start();
}

bool SdlSoundPlayer::openDevice() {
    // A device that went away (a headset unplugged) reports itself stopped; it is opened afresh.
    if (m_device != 0 && SDL_GetAudioDeviceStatus(m_device) != SDL_AUDIO_STOPPED)
        return true;
    closeDevice();

    // Qt handles SIGINT and SIGTERM; SDL must not take them over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A WAV file cut short is refused (and the chime plays) rather than played in part.
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reportNoDevice();
        return false;
    }
    m_audioStarted = true;

    SDL_AudioSpec wanted{};
    wanted.freq = SampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = Channels;
    wanted.samples = bufferFrames;
    wanted.callback = fillOutput;
    wanted.userdata = this;
    // No changes allowed: SDL converts to whatever the hardware wants, so our buffers stay in one format.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (m_device == 0) {
        reportNoDevice();
        closeDevice();
        return false;
    }
    return true;
}

void SdlSoundPlayer::closeDevice() {
    if (m_device != 0)
        SDL_CloseAudioDevice(m_device);
    m_device = 0;
    m_playing.clear();
    m_position = 0;
    // Quitting the subsystem makes the next start read the environment and probe the drivers again.
    if (m_audioStarted)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_audioStarted = false;
}

const std::vector<std::int16_t>& SdlSoundPlayer::chime() {
    if (m_chime.empty()) {
        const std::vector<std::int16_t> mono = Chime::render(SampleRate);
        m_chime.reserve(mono.size() * Channels);
        for (std::int16_t sample : mono)
            m_chime.insert(m_chime.end(), Channels, sample);
    }
    return m_chime;
}

// Runs on SDL's audio thread with the device locked: it only copies, wrapping round the loop.
void SdlSoundPlayer::fillOutput(void* player, std::uint8_t* stream, int length) {
    auto& self = *static_cast<SdlSoundPlayer*>(player);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    std::size_t wanted = std::size_t(length) / sizeof(std::int16_t);
    if (self.m_playing.empty()) {
        std::memset(stream, 0, std::size_t(length));
        return;
    }
    while (wanted > 0) {
        const std::size_t count = std::min(wanted, self.m_playing.size() - self.m_position);
        std::memcpy(out, self.m_playing.data() + self.m_position, count * sizeof(std::int16_t));
        out += count;
        wanted -= count;
        self.m_position = (self.m_position + count) % self.m_playing.size();
    }
}

} // namespace platform
