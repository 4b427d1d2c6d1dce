#include "platform/sound/PluginSoundPlayer.h"

#include "platform/runtime/Diagnostics.h"
#include "platform/sound/AudioOutput.h"
#include "platform/sound/AudioSystem.h"
#include "platform/sound/Chime.h"
#include "platform/sound/SoundPlugin.h"
#include "platform/sound/WavReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using SoundPointer = std::shared_ptr<const DeviceSamples>;

// How long the player's destructor waits for the worker to close the device. A worker stuck in an audio
// server that does not answer is left behind rather than holding up the end of the program.
constexpr auto workerExitLimit = std::chrono::seconds(2);

// What tells one version of a file from another: a later play of the same path with the same size and
// modification time reuses the sound converted before.
struct FileVersion {
    std::string path;
    off_t size = -1;
    timespec modified{};

    bool operator==(const FileVersion& other) const {
        return path == other.path && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

struct Request {
    bool play = false;
    std::string name;
    std::uint64_t serial = 0;
    Clock::time_point at;
    Clock::time_point startAt; // when the sound starts; long past for at once
};

// A sound file being read on a thread of the worker's. Its results are written once, under the player's
// mutex, together with `done`.
struct Load {
    explicit Load(std::string path) : path(std::move(path)) {}
    const std::string path;
    bool done = false;
    SoundPointer sound; // null when the file is no playable WAV file
    bool tooLarge = false;
    std::optional<FileVersion> version; // set for a regular file, whose sound can be reused
};

struct CachedSound {
    FileVersion version;
    SoundPointer sound;
};

void say(const std::string& text) {
    diagnose(text);
}

// A play of the same name this little before its prepared moment, or later, is the ring that was prepared
// for: it goes on with the prepared play. One earlier is a ring of its own ("Ring Now"), which sounds at
// once.
constexpr auto preparedEarly = std::chrono::milliseconds(100);

// A value quoted for PULSE_PROP and for PipeWire's SPA JSON alike.
std::string quoted(const std::string& value) {
    std::string text = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "\"";
}

// The stream's properties go to the audio server through the environment, the one way to reach a stream
// that SDL opens. libpulse adds PULSE_PROP's to every connection of the process, and the server to every
// stream of it: that gives SDL 2.26's PulseAudio driver (and the ALSA plugin that reaches a server) the
// icon and the role. PipeWire adds PIPEWIRE_PROPS's to every stream: that gives SDL's PipeWire driver the
// icon and the process id, which its streams otherwise lack and by which the mixer finds the stream. What
// the user set there already wins.
void describeStreams(const OutputSettings& settings) {
    std::string properties;
    const auto add = [&properties](const char* key, const std::string& value) {
        if (!value.empty())
            properties += std::string(key) + "=" + quoted(value) + " ";
    };
    add("application.name", settings.applicationName);
    add("application.icon_name", settings.iconName);
    add("media.role", settings.role);
    if (properties.empty())
        return;
    std::string pulse = properties;
    if (const char* users = std::getenv("PULSE_PROP"))
        pulse += users;
    ::setenv("PULSE_PROP", pulse.c_str(), 1);

    add("application.process.id", std::to_string(::getpid()));
    std::string users = std::getenv("PIPEWIRE_PROPS") ? std::getenv("PIPEWIRE_PROPS") : "";
    if (const auto open = users.find('{'), close = users.rfind('}');
        open != std::string::npos && close != std::string::npos && open < close)
        users = users.substr(open + 1, close - open - 1);
    ::setenv("PIPEWIRE_PROPS", ("{ " + properties + users + " }").c_str(), 1);
}

} // namespace

// What the player, its worker and the file loads share. Each holds it, so a worker or a load that outlives
// the player (stuck in a call that never returns) still finds it.
struct PluginSoundPlayer::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Request> request; // the newest request the worker has not taken yet
    bool quit = false;
    bool finished = false;
    bool deviceLost = false; // SDL said that the open device stopped
    // Written by the player at each stop, read by the audio thread: a stop is heard at the next buffer,
    // whatever the worker is busy with.
    std::atomic<std::uint64_t> stoppedAfter{0};
};

// Owns the audio device and carries out the player's requests, on a thread of its own.
class PluginSoundPlayer::Worker {
  public:
    // The worker starts at the first play, which most often rings with the chime: it is made while the
    // plugin loads and the device opens.
    Worker(std::shared_ptr<Shared> shared, Timing timing, OutputSettings settings,
           std::optional<std::string> pluginPath, AudioSystem* audio)
        : m_shared(std::move(shared)), m_timing(timing), m_settings(std::move(settings)),
          m_pluginPath(std::move(pluginPath)), m_audio(audio),
          m_chimeMade(std::async(std::launch::async, makeChime)) {}

    void run();

  private:
    // Where the present play stands. Only moveTo() changes it.
    enum class Phase {
        Stopped,        // nothing to play; SDL audio stays up until `m_idleCloseAt`
        WaitingForFile, // a named file is being read; the chime fills in after the grace
        Settled,        // the play's sound is final: `m_sound`
    };

    // Carries out the requests until the player ends.
    void serve();
    // Without the plugin: waits for the player to end, leaving the requests unanswered.
    void idle();
    // Brings the device and what it plays up to date; true when it should run again at once.
    bool step(Clock::time_point now);
    void take(const Request& request, Clock::time_point now);
    // The one place where the play moves from one phase to another.
    void moveTo(Phase phase, SoundPointer sound = nullptr);
    void startLoad(const std::string& path);
    // Waits for the last load's thread; a load stuck in a file system holds the worker here, and the player
    // leaves the worker behind after its limit, as it does one stuck in an audio server.
    void joinLoad();
    // Starts watching a device just opened for its requests for sound.
    void watchNewDevice(Clock::time_point now);
    // Notes that the device could not be opened and when to try again.
    bool noDevice();
    // The open device has not asked for sound for longer than it may.
    bool silentTooLong(Clock::time_point now);
    Clock::time_point nextWake(Clock::time_point now) const;
    const SoundPointer& chime();
    static SoundPointer makeChime();
    static void loadFile(AudioSystem& audio, std::shared_ptr<Shared> shared, std::shared_ptr<Load> load,
                         std::optional<CachedSound> cached);

    std::shared_ptr<Shared> m_shared;
    Timing m_timing;
    OutputSettings m_settings;
    std::optional<std::string> m_pluginPath;
    // The plugin's, which lives as long as the process.
    AudioSystem* m_audio = nullptr;
    std::unique_ptr<AudioOutput> m_output;
    std::future<SoundPointer> m_chimeMade;
    SoundPointer m_chime;
    std::optional<CachedSound> m_cache;

    // Where the present play stands. Only moveTo() changes it.
    Phase m_phase = Phase::Stopped;
    Request m_request;           // the present play
    SoundPointer m_sound;        // the present play's final sound, once Settled
    bool m_saidNoDevice = false; // the present play has said that it has no device
    // The newest file load that has not been taken yet; it may belong to an earlier play and still be
    // running. Its thread is the worker's, joined before the next load starts and when the worker ends.
    std::shared_ptr<Load> m_load;
    std::thread m_loadThread;
    // What the device plays, for the play with serial `m_installedSerial`.
    SoundPointer m_installed;
    std::uint64_t m_installedSerial = 0;
    // The open device's count of requests for sound at the last look that found it changed, and when; when
    // a look first found it asking, and whether it plays (looks `silentDevice` apart found it asking).
    std::uint64_t m_callbacksSeen = 0;
    Clock::time_point m_callbacksSeenAt;
    std::optional<Clock::time_point> m_firstAskSeenAt;
    bool m_plays = false;
    // Devices given up before they played, since the last one that played.
    int m_unstartedDevices = 0;
    Clock::time_point m_nextAttempt;
    Clock::time_point m_idleCloseAt;
};

void PluginSoundPlayer::Worker::run() {
    LoadedSoundPlugin plugin;
    if (!m_audio) {
        plugin = loadSoundPlugin(m_pluginPath ? *m_pluginPath : soundPluginPath());
        m_audio = plugin.audio;
    }
    if (m_audio) {
        m_output = m_audio->makeOutput(
            m_shared->stoppedAfter,
            [shared = m_shared.get()] {
                std::lock_guard lock(shared->mutex);
                shared->deviceLost = true;
                shared->wake.notify_all();
            },
            m_settings, say);
        serve();
        m_output->closeDevice();
        m_output->playEnded();
        m_output->close();
        joinLoad();
        m_audio->releaseThreadState();
    } else {
        // The ring goes on, blinking, without sound.
        say(plugin.error + "; ringing without sound");
        idle();
    }
    std::lock_guard lock(m_shared->mutex);
    m_shared->finished = true;
    m_shared->wake.notify_all();
}

void PluginSoundPlayer::Worker::idle() {
    std::unique_lock lock(m_shared->mutex);
    m_shared->wake.wait(lock, [this] { return m_shared->quit; });
}

void PluginSoundPlayer::Worker::serve() {
    std::unique_lock lock(m_shared->mutex);
    while (!m_shared->quit) {
        std::optional<Request> request = std::exchange(m_shared->request, std::nullopt);
        m_shared->deviceLost = false;
        // The load's results are read under the lock that its thread wrote them under.
        std::shared_ptr<Load> finished = m_load && m_load->done ? std::exchange(m_load, nullptr) : nullptr;
        lock.unlock();

        const Clock::time_point now = Clock::now();
        if (finished && finished->version && finished->sound)
            m_cache = CachedSound{*finished->version, finished->sound};
        if (finished && m_phase == Phase::WaitingForFile && finished->path == m_request.name) {
            if (finished->tooLarge)
                say("the sound file would take more than " + std::to_string(MaxSoundMegabytes) +
                    " MB once converted; playing the chime: " + finished->path);
            moveTo(Phase::Settled, finished->sound ? finished->sound : chime());
        }
        if (request)
            take(*request, now);
        const bool again = step(now);

        lock.lock();
        if (again || m_shared->quit || m_shared->request)
            continue;
        m_shared->wake.wait_until(lock, nextWake(Clock::now()), [this] {
            return m_shared->quit || m_shared->request || m_shared->deviceLost || (m_load && m_load->done);
        });
    }
}

void PluginSoundPlayer::Worker::take(const Request& request, Clock::time_point now) {
    if (!request.play) {
        moveTo(Phase::Stopped);
        m_output->closeDevice();
        m_output->playEnded();
        m_installed.reset();
        m_idleCloseAt = now + m_timing.idleClose;
        return;
    }
    m_request = request;
    m_saidNoDevice = false;
    m_nextAttempt = now;
    if (request.name.empty()) {
        moveTo(Phase::Settled, chime());
    } else if (m_load) {
        // A load still runs, stuck in a slow file system: a play of the same file waits for it again, and
        // no second thread joins it in the same trap.
        if (m_load->path == request.name) {
            moveTo(Phase::WaitingForFile);
        } else {
            say("an earlier sound file is still being read; playing the chime instead of " + request.name);
            moveTo(Phase::Settled, chime());
        }
    } else {
        moveTo(Phase::WaitingForFile);
        startLoad(request.name);
    }
}

void PluginSoundPlayer::Worker::moveTo(Phase phase, SoundPointer sound) {
    m_phase = phase;
    m_sound = phase == Phase::Settled ? std::move(sound) : nullptr;
}

void PluginSoundPlayer::Worker::startLoad(const std::string& path) {
    // The previous load has been taken, so its thread has ended or is about to.
    joinLoad();
    m_load = std::make_shared<Load>(path);
    m_loadThread = std::thread(loadFile, std::ref(*m_audio), m_shared, m_load, m_cache);
}

void PluginSoundPlayer::Worker::joinLoad() {
    if (m_loadThread.joinable())
        m_loadThread.join();
}

bool PluginSoundPlayer::Worker::step(Clock::time_point now) {
    if (m_phase == Phase::Stopped) {
        if (m_output->isStarted() && now >= m_idleCloseAt)
            m_output->close();
        return false;
    }

    if (m_phase == Phase::WaitingForFile && now >= m_request.at + m_timing.fileLimit) {
        say("the sound file was not ready within a second; playing the chime: " + m_request.name);
        moveTo(Phase::Settled, chime());
    }

    // A device that stopped asking for sound is as lost as one that SDL says has stopped: it is closed and
    // opened again, which also quits SDL audio, so that it connects afresh to the audio server.
    if (m_output->lost() || silentTooLong(now)) {
        m_output->close();
        m_installed.reset();
        m_nextAttempt = now;
    }
    if (now < m_nextAttempt)
        return false;
    // SDL audio starts (connecting to the audio server) while the file loads and the chime is made.
    if (!m_output->isStarted())
        return m_output->start() ? true : noDevice();

    SoundPointer wanted = m_phase == Phase::Settled                  ? m_sound
                          : now >= m_request.at + m_timing.fileGrace ? chime()
                                                                     : nullptr;
    if (!wanted)
        return false;
    // A device that opened with a small buffer, for a quick first sound, moves to the large one after the
    // first moments.
    if (const auto due = m_output->settleDue(now); due && *due <= now) {
        if (!m_output->settle())
            return noDevice();
        watchNewDevice(now);
    }
    if (!m_output->isOpen()) {
        if (!m_output->open(wanted, m_request.serial, m_request.startAt))
            return noDevice();
        watchNewDevice(now);
    } else if (wanted != m_installed || m_installedSerial != m_request.serial) {
        // A play of the sound that plays already starts it again from its beginning.
        m_output->play(wanted, m_request.serial, m_request.startAt);
    }
    m_installed = std::move(wanted);
    m_installedSerial = m_request.serial;
    return false;
}

void PluginSoundPlayer::Worker::watchNewDevice(Clock::time_point now) {
    m_callbacksSeen = m_output->callbacks();
    m_callbacksSeenAt = now;
    m_firstAskSeenAt.reset();
    m_plays = false;
}

bool PluginSoundPlayer::Worker::noDevice() {
    // One line for each ring; the attempts go on quietly while it rings.
    if (!m_saidNoDevice)
        say("no audio device: " + m_output->error());
    m_saidNoDevice = true;
    m_installed.reset();
    m_nextAttempt = Clock::now() + m_timing.retry;
    return false;
}

bool PluginSoundPlayer::Worker::silentTooLong(Clock::time_point now) {
    if (!m_output->isOpen())
        return false;
    const std::uint64_t callbacks = m_output->callbacks();
    if (callbacks != m_callbacksSeen) {
        m_callbacksSeen = callbacks;
        m_callbacksSeenAt = now;
        if (!m_firstAskSeenAt) {
            m_firstAskSeenAt = now;
        } else if (!m_plays && now - *m_firstAskSeenAt >= m_timing.silentDevice) {
            m_plays = true;
            m_unstartedDevices = 0;
        }
        return false;
    }
    // A server that may hold a stream, and whose loss the audio system reports, is given a long silence;
    // a device that has not started yet, longer again for each next one.
    const auto quiet = m_output->serverMayHoldStreams() ? m_timing.heldStream : m_timing.silentDevice;
    if (m_plays)
        return now - m_callbacksSeenAt >= quiet;
    if (now - m_callbacksSeenAt < quiet * (1 + std::min(m_unstartedDevices, 100)))
        return false;
    ++m_unstartedDevices;
    return true;
}

Clock::time_point PluginSoundPlayer::Worker::nextWake(Clock::time_point now) const {
    if (m_phase == Phase::Stopped)
        return m_output->isStarted() ? m_idleCloseAt : Clock::time_point::max();
    Clock::time_point wake = Clock::time_point::max();
    if (m_phase == Phase::WaitingForFile) {
        wake = std::min(wake, m_request.at + m_timing.fileLimit);
        if (!m_installed)
            wake = std::min(wake, std::max(now, m_request.at + m_timing.fileGrace));
    }
    wake = std::min(wake, m_output->isOpen() ? now + m_timing.checkDevice : std::max(now, m_nextAttempt));
    if (const auto due = m_output->settleDue(now))
        wake = std::min(wake, std::max(now, *due));
    return wake;
}

const SoundPointer& PluginSoundPlayer::Worker::chime() {
    if (!m_chime)
        m_chime = m_chimeMade.get();
    return m_chime;
}

SoundPointer PluginSoundPlayer::Worker::makeChime() {
    const std::vector<std::int16_t> mono = Chime::render(AudioOutput::SampleRate);
    DeviceSamples stereo;
    stereo.reserve(mono.size() * AudioOutput::Channels);
    for (std::int16_t sample : mono)
        stereo.insert(stereo.end(), AudioOutput::Channels, sample);
    return std::make_shared<const DeviceSamples>(std::move(stereo));
}

// Runs on a thread of its own, which may block for as long as the file system does.
void PluginSoundPlayer::Worker::loadFile(AudioSystem& audio, std::shared_ptr<Shared> shared,
                                         std::shared_ptr<Load> load, std::optional<CachedSound> cached) {
    SoundPointer sound;
    bool tooLarge = false;
    std::optional<FileVersion> version;
    struct stat info = {};
    if (::stat(load->path.c_str(), &info) == 0) {
        // Only a regular file has a size and time that say whether it changed.
        if (S_ISREG(info.st_mode))
            version = FileVersion{load->path, info.st_size, info.st_mtim};
        if (version && cached && cached->version == *version) {
            sound = std::move(cached->sound);
        } else {
            try {
                const WavReader::Result file = WavReader::read(load->path, AudioOutput::FrameBytes,
                                                               AudioOutput::SampleRate, MaxSoundBytes);
                tooLarge = file.outcome == WavReader::Outcome::TooLarge;
                if (file.outcome == WavReader::Outcome::Read) {
                    AudioSystem::Decoded decoded = audio.decode(file.bytes, MaxSoundBytes);
                    tooLarge = decoded.tooLarge;
                    if (!decoded.samples.empty())
                        sound = std::make_shared<const DeviceSamples>(std::move(decoded.samples));
                }
            } catch (const std::bad_alloc&) {
                // A file too large to hold in memory rings with the chime like any other unplayable name.
                sound.reset();
            }
        }
    }
    audio.releaseThreadState();
    std::lock_guard lock(shared->mutex);
    load->done = true;
    load->sound = std::move(sound);
    load->tooLarge = tooLarge;
    load->version = version;
    shared->wake.notify_all();
}

PluginSoundPlayer::PluginSoundPlayer() : m_shared(std::make_shared<Shared>()) {}

PluginSoundPlayer::PluginSoundPlayer(OutputSettings settings)
    : m_settings(std::move(settings)), m_shared(std::make_shared<Shared>()) {
    describeStreams(m_settings);
}

PluginSoundPlayer::PluginSoundPlayer(std::string pluginPath)
    : PluginSoundPlayer(std::move(pluginPath), Timing{}) {}

PluginSoundPlayer::PluginSoundPlayer(std::string pluginPath, Timing timing, OutputSettings settings)
    : m_timing(timing), m_settings(std::move(settings)), m_pluginPath(std::move(pluginPath)),
      m_shared(std::make_shared<Shared>()) {
    describeStreams(m_settings);
}

PluginSoundPlayer::PluginSoundPlayer(AudioSystem& audio, Timing timing, OutputSettings settings)
    : m_timing(timing), m_settings(std::move(settings)), m_audio(&audio),
      m_shared(std::make_shared<Shared>()) {}

PluginSoundPlayer::~PluginSoundPlayer() {
    if (!m_thread.joinable())
        return;
    std::unique_lock lock(m_shared->mutex);
    m_shared->quit = true;
    m_shared->wake.notify_all();
    const bool finished =
        m_shared->wake.wait_for(lock, workerExitLimit, [this] { return m_shared->finished; });
    lock.unlock();
    if (finished)
        m_thread.join();
    else
        m_thread.detach();
}

void PluginSoundPlayer::playLooping(const std::string& name) {
    const std::optional<Prepared> prepared = std::exchange(m_prepared, std::nullopt);
    // The ring that was prepared for this moment: it is already on its way, on time.
    if (prepared && prepared->name == name && Clock::now() >= prepared->at - preparedEarly)
        return;
    send(true, name);
}

void PluginSoundPlayer::playLoopingIn(const std::string& name, std::chrono::milliseconds delay) {
    const Clock::time_point at = Clock::now() + std::max(delay, std::chrono::milliseconds(0));
    send(true, name, at);
    m_prepared = Prepared{name, at};
}

void PluginSoundPlayer::stop() {
    m_prepared.reset();
    // Before the first play there is nothing to stop, and no reason to start a thread.
    if (m_thread.joinable())
        send(false, {});
}

void PluginSoundPlayer::send(bool play, const std::string& name, Clock::time_point startAt) {
    const std::uint64_t serial = ++m_serial;
    if (!play)
        m_shared->stoppedAfter.store(serial, std::memory_order_release);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->request = Request{play, name, serial, Clock::now(), startAt};
        m_shared->wake.notify_all();
    }
    if (!m_thread.joinable())
        m_thread =
            std::thread([shared = m_shared, timing = m_timing, settings = m_settings, path = m_pluginPath,
                         audio = m_audio] { Worker(shared, timing, settings, path, audio).run(); });
}

} // namespace platform
