/*
 * Keeps this process's playing stream audible and measures its latency through libpulse, on a
 * thread of its own. begin, end and measureUntil only set fields under the mutex and poke the main
 * loop; run reads them on each pass, connects while a stream plays, finds the sink of this
 * process's newest sink input and passes it to AudibleOutput, which calls back into level,
 * setMuted and setVolume. Each of those sends one operation and await turns the loop until it
 * finishes, the server drops or answerLimit passes. When a play ends, run gives back and
 * disconnects, then raises m_endsDone so that end's wait returns.
 */
#include "platform/sound/mixer/PulseMixer.h"

#include "platform/sound/mixer/AudibleOutput.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

namespace platform {

namespace {

// How long one answer of the server may take; one that takes longer counts as gone.
constexpr auto answerLimit = std::chrono::seconds(2);
// Between attempts to reach a server that is not there while a stream plays: it may be restarting.
constexpr auto reconnectEvery = std::chrono::milliseconds(500);
// Between measurements of the stream's latency while they are wanted.
constexpr auto measureEvery = std::chrono::milliseconds(100);

// Filled by streamSink's callback; PA_INVALID_INDEX in `newest` means no stream of this process
// has been seen yet.
struct SinkInputs {
    std::uint32_t newest = PA_INVALID_INDEX; // this process's newest stream
    std::uint32_t sink = PA_INVALID_INDEX;   // and the sink it plays on
};

// Filled by readSink; `level` stays empty when the server sends no entry, which level() passes on
// as a missing sink.
struct SinkAnswer {
    std::optional<SinkLevel> level;
    std::string name;
};

// libpulse calls this once for each entry and once more with eol set; only an entry call fills the
// answer, and only the first `channels` of the fixed-size values array are copied.
void readSink(pa_context*, const pa_sink_info* info, int eol, void* answer) {
    if (eol != 0 || info == nullptr)
        return;
    auto& sink = *static_cast<SinkAnswer*>(answer);
    sink.name = info->name ? info->name : "";
    SinkLevel level;
    level.muted = info->mute != 0;
    level.volume.assign(info->volume.values, info->volume.values + info->volume.channels);
    sink.level = level;
}

// await only tells that the operation finished; whether the server did what was asked comes here,
// so setMuted and setVolume need both.
void succeeded(pa_context*, int success, void* result) {
    *static_cast<bool*>(result) = success != 0;
}

} // namespace

// Without a main loop no thread starts, and every public call returns at once, so the mixer does
// nothing.
PulseMixer::PulseMixer(int floorPercent, std::string clientName, Say say, FramesWritten framesWritten,
                       Measured measured)
    : m_floor(floorPercent), m_clientName(std::move(clientName)), m_say(std::move(say)),
      m_framesWritten(std::move(framesWritten)), m_measured(std::move(measured)), m_loop(pa_mainloop_new()) {
    if (m_loop != nullptr)
        m_thread = std::thread([this] { run(); });
}

// run sees the quit, gives back what the ring changed and disconnects before it returns; the loop
// is freed only after the join, once nothing uses it.
PulseMixer::~PulseMixer() {
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        poke();
        m_thread.join();
    }
    if (m_loop != nullptr)
        pa_mainloop_free(m_loop);
}

void PulseMixer::begin() {
    if (m_loop == nullptr)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_wanted = true;
    }
    poke();
}

// An end with no play under way returns at once. Each end takes a number; run sets m_endsDone to
// the count it read once it is no longer active, so the wait ends when that pass covers this end,
// when quitting, or at `limit`.
void PulseMixer::end(std::chrono::milliseconds limit) {
    if (m_loop == nullptr)
        return;
    std::unique_lock lock(m_mutex);
    if (!m_wanted)
        return;
    m_wanted = false;
    const std::uint64_t end = ++m_ends;
    lock.unlock();
    poke();
    lock.lock();
    // A server that does not answer is not waited for beyond the limit: the give-back goes on without us.
    m_changed.wait_for(lock, limit, [this, end] { return m_endsDone >= end || m_quit; });
}

void PulseMixer::run() {
    bool active = false; // a stream plays: the mixer follows it
    // Exists only while a play runs with a floor above 0; with a floor of 0 the loop only follows
    // the stream for latency.
    std::optional<AudibleOutput> ring;
    // Makes the no-server line appear at most once per play, on the first failed connect.
    bool firstAttempt = false;
    Clock::time_point nextConnect;
    Clock::time_point nextMeasure;
    // streamOn is called only when the stream's sink differs from this; clearing it makes the same
    // sink audible again.
    std::string lastSink;
    for (;;) {
        bool wanted = false;
        bool quit = false;
        std::uint64_t ends = 0;
        Clock::time_point measureUntil;
        {
            std::lock_guard lock(m_mutex);
            wanted = m_wanted;
            quit = m_quit;
            ends = m_ends;
            measureUntil = m_measureUntil;
        }
        if (wanted && !active) {
            active = true;
            if (m_floor > 0)
                ring.emplace(static_cast<Mixer&>(*this), m_floor);
            firstAttempt = true;
            nextConnect = Clock::now();
            lastSink.clear();
        }
        // The give-back needs the connection, so it runs before the disconnect.
        if (active && (!wanted || quit)) {
            if (ring) {
                // One more try for a server that came back since it went away.
                if (!ready()) {
                    disconnect();
                    connect();
                }
                if (const std::string said = ring->giveBack(); !said.empty())
                    m_say(said);
                ring.reset();
            }
            disconnect();
            active = false;
        }
        // Reached on each pass while no play is active, so every end counted so far is marked
        // carried out.
        if (!active) {
            std::lock_guard lock(m_mutex);
            m_endsDone = ends;
            m_changed.notify_all();
        }
        if (quit)
            break;

        if (active) {
            if (m_context != nullptr && !ready()) {
                // The server went away: the stream will come back with it, on a sink to make audible again.
                disconnect();
                lastSink.clear();
                nextConnect = Clock::now() + reconnectEvery;
            }
            // Connect attempts are spaced by reconnectEvery; a fresh connection looks for the
            // stream at once instead of waiting for a sink-input event.
            if (m_context == nullptr && Clock::now() >= nextConnect) {
                if (connect()) {
                    m_streamsChanged = true;
                } else {
                    if (firstAttempt && ring)
                        m_say(
                            "no PulseAudio or PipeWire server answers: the output's mute and volume are left "
                            "alone");
                    nextConnect = Clock::now() + reconnectEvery;
                }
                firstAttempt = false;
            }
            // m_streamsChanged is set by the sink-input subscription and after a connect; an empty
            // answer means no stream of this process was found.
            if (ready() && m_streamsChanged) {
                m_streamsChanged = false;
                const std::string sink = streamSink();
                if (!sink.empty() && sink != lastSink) {
                    lastSink = sink;
                    if (ring)
                        ring->streamOn(sink);
                }
            }
            if (ready() && m_stream != PA_INVALID_INDEX && Clock::now() < measureUntil &&
                Clock::now() >= nextMeasure) {
                measureLatency();
                nextMeasure = Clock::now() + measureEvery;
            }
        }
        // The poll timeout is the nearest of the next connect attempt and the next measurement;
        // with neither, -1 waits until a server event or a poke. Example: nextConnect 300 ms away
        // gives iterate(300 ms); ceil keeps the loop from waking a little early.
        Clock::time_point wake = Clock::time_point::max();
        if (active && m_context == nullptr)
            wake = nextConnect;
        if (active && Clock::now() < measureUntil)
            wake = std::min(wake, std::max(nextMeasure, Clock::now()));
        iterate(wake == Clock::time_point::max()
                    ? std::chrono::milliseconds(-1)
                    : std::max(std::chrono::milliseconds(0),
                               std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now())));
    }
    disconnect();
}

void PulseMixer::measureUntil(Clock::time_point until) {
    if (m_loop == nullptr)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_measureUntil = until;
    }
    poke();
}

void PulseMixer::measureLatency() {
    // Both callbacks are needed: one to count frames, one to take the result.
    if (!m_framesWritten || !m_measured)
        return;
    struct Answer {
        std::uint64_t latency = 0;
        bool found = false;
    } answer;
    // Sampled before the request so that a buffer written meanwhile shows as a changed count.
    const std::uint64_t framesBefore = m_framesWritten();
    const Clock::time_point asked = Clock::now();
    const auto readLatency = [](pa_context*, const pa_sink_input_info* info, int eol, void* result) {
        if (eol != 0 || info == nullptr)
            return;
        auto& answer = *static_cast<Answer*>(result);
        // Both figures are in microseconds, so the sum is the time the server holds the stream
        // before it plays.
        answer.latency = info->buffer_usec + info->sink_usec;
        answer.found = true;
        // pipewire-pulse (0.3) reports no latency for a stream; what it holds is the stream's node latency,
        // which it sets from what the stream asked for, and one graph cycle (its default quantum, 1024
        // frames) on top.
        unsigned frames = 0, rate = 0;
        const char* nodeLatency = pa_proplist_gets(info->proplist, "node.latency");
        if (answer.latency == 0 && nodeLatency != nullptr &&
            std::sscanf(nodeLatency, "%u/%u", &frames, &rate) == 2 && rate > 0)
            answer.latency = (std::uint64_t(frames) + 1024) * 1000000 / rate;
    };
    if (!await(pa_context_get_sink_input_info(m_context, m_stream, readLatency, &answer)) || !answer.found)
        return;
    const Clock::time_point answered = Clock::now();
    // A buffer written while the server answered would make the count wrong by a buffer: such a
    // measurement is left out, and the next one comes soon.
    if (m_framesWritten() != framesBefore)
        return;
    // The moment of the measurement is taken halfway between asking and answer: asked at 0 ms,
    // answered at 4 ms, it counts as 2 ms.
    m_measured(asked + (answered - asked) / 2, std::chrono::microseconds(answer.latency), framesBefore);
}

bool PulseMixer::connect() {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, m_clientName.c_str());
    m_context = pa_context_new_with_proplist(pa_mainloop_get_api(m_loop), m_clientName.c_str(), properties);
    pa_proplist_free(properties);
    if (m_context == nullptr)
        return false;
    // Never start a server of our own: without one, the output is left alone.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        disconnect();
        return false;
    }
    // Waits up to answerLimit in 100 ms turns; a context that fails or terminates ends the wait at
    // once.
    const Clock::time_point deadline = Clock::now() + answerLimit;
    while (PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) && !ready() && Clock::now() < deadline)
        iterate(std::chrono::milliseconds(100));
    if (!ready()) {
        disconnect();
        return false;
    }
    // New or changed sink inputs of any client mark the streams for a new look; removals are
    // ignored, since the stream followed is found again when another appears.
    pa_context_set_subscribe_callback(
        m_context,
        [](pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* self) {
            const auto kind = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT &&
                kind != PA_SUBSCRIPTION_EVENT_REMOVE)
                static_cast<PulseMixer*>(self)->m_streamsChanged = true;
        },
        this);
    // The subscription's result is not awaited; only the reference to the operation is dropped.
    if (pa_operation* subscribed =
            pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
        pa_operation_unref(subscribed);
    return true;
}

void PulseMixer::disconnect() {
    // The stream index belongs to the connection, so it is forgotten with it and no measurement
    // uses a stale one.
    m_stream = PA_INVALID_INDEX;
    if (m_context == nullptr)
        return;
    // The callback is cleared first so that no event during the teardown writes to
    // m_streamsChanged.
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_streamsChanged = false;
}

bool PulseMixer::ready() const {
    return m_context != nullptr && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

void PulseMixer::poke() {
    m_pokes.fetch_add(1);
    pa_mainloop_wakeup(m_loop);
}

void PulseMixer::iterate(std::chrono::milliseconds timeout) {
    // prepare takes microseconds; a negative timeout stays -1, waiting with no limit.
    if (pa_mainloop_prepare(m_loop, timeout.count() < 0 ? -1 : int(timeout.count()) * 1000) < 0)
        return;
    // prepare has drained the wake-up pipe, so a poke counted but not yet seen wakes the loop
    // again and poll returns at once.
    if (const std::uint64_t pokes = m_pokes.load(); pokes != m_seenPokes) {
        m_seenPokes = pokes;
        pa_mainloop_wakeup(m_loop);
    }
    if (pa_mainloop_poll(m_loop) < 0)
        return;
    pa_mainloop_dispatch(m_loop);
}

// A null operation means the request could not be sent. An operation still running when the server
// drops or the deadline passes is cancelled, and it is released on every path.
bool PulseMixer::await(pa_operation* operation) {
    if (operation == nullptr)
        return false;
    const Clock::time_point deadline = Clock::now() + answerLimit;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        if (!ready() || Clock::now() >= deadline) {
            pa_operation_cancel(operation);
            break;
        }
        iterate(std::chrono::milliseconds(100));
    }
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

// Of several streams of this process the highest index wins: with 12 and 15, the sink of 15 is
// looked up.
std::string PulseMixer::streamSink() {
    SinkInputs inputs;
    const auto readInput = [](pa_context*, const pa_sink_input_info* info, int eol, void* answer) {
        if (eol != 0 || info == nullptr)
            return;
        const char* process = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        auto& found = *static_cast<SinkInputs*>(answer);
        // The property holds the process id as text, so the id is compared in decimal form.
        if (process != nullptr && std::to_string(::getpid()) == process &&
            (found.newest == PA_INVALID_INDEX || info->index > found.newest)) {
            found.newest = info->index;
            found.sink = info->sink;
        }
    };
    if (!await(pa_context_get_sink_input_info_list(m_context, readInput, &inputs)) ||
        inputs.sink == PA_INVALID_INDEX)
        return {};
    // Set even when the sink lookup below fails, so measurements can follow the stream anyway.
    m_stream = inputs.newest;
    SinkAnswer sink;
    if (!await(pa_context_get_sink_info_by_index(m_context, inputs.sink, readSink, &sink)))
        return {};
    return sink.name;
}

// None when the connection is not ready, the request fails, or no sink has that name.
std::optional<SinkLevel> PulseMixer::level(const std::string& sink) {
    if (!ready())
        return std::nullopt;
    SinkAnswer answer;
    if (!await(pa_context_get_sink_info_by_name(m_context, sink.c_str(), readSink, &answer)))
        return std::nullopt;
    return answer.level;
}

bool PulseMixer::setMuted(const std::string& sink, bool muted) {
    bool done = false;
    return ready() &&
           await(pa_context_set_sink_mute_by_name(m_context, sink.c_str(), muted, succeeded, &done)) && done;
}

bool PulseMixer::setVolume(const std::string& sink, const ChannelVolumes& volume) {
    // pa_cvolume holds at most PA_CHANNELS_MAX channels and libpulse needs at least one; the
    // values go over unchanged, as Full and PA_VOLUME_NORM are both 65536.
    if (!ready() || volume.empty() || volume.size() > PA_CHANNELS_MAX)
        return false;
    pa_cvolume levels{};
    levels.channels = std::uint8_t(volume.size());
    for (std::size_t i = 0; i < volume.size(); ++i)
        levels.values[i] = volume[i];
    bool done = false;
    return await(pa_context_set_sink_volume_by_name(m_context, sink.c_str(), &levels, succeeded, &done)) &&
           done;
}

} // namespace platform
