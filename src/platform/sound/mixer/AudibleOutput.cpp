#include "platform/sound/mixer/AudibleOutput.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

// A volume read back is compared with the one set with some room: a server may store it in another form
// (PipeWire keeps a cubic float) and give back a unit off. Half a percent is below what a slider sets.
constexpr std::uint32_t Tolerance = Mixer::Full / 200;

bool sameVolume(const ChannelVolumes& a, const ChannelVolumes& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(std::int64_t(a[i]) - std::int64_t(b[i])) > Tolerance)
            return false;
    return true;
}

std::uint32_t loudest(const ChannelVolumes& volume) {
    return volume.empty() ? 0 : *std::max_element(volume.begin(), volume.end());
}

// The loudest channel brought to `floor`, the others in proportion, so that the balance stays.
ChannelVolumes raisedTo(const ChannelVolumes& volume, std::uint32_t floor) {
    const std::uint32_t top = loudest(volume);
    ChannelVolumes raised(volume.empty() ? 1 : volume.size(), floor);
    if (top == 0)
        return raised;
    for (std::size_t i = 0; i < volume.size(); ++i)
        raised[i] = std::uint32_t((std::uint64_t(volume[i]) * floor + top / 2) / top);
    return raised;
}

} // namespace

AudibleOutput::AudibleOutput(Mixer& mixer, int floorPercent)
    : m_mixer(mixer), m_floor(std::uint32_t(std::clamp(floorPercent, 0, 100)) * Mixer::Full / 100) {}

void AudibleOutput::streamOn(const std::string& sink) {
    const std::optional<SinkLevel> level = m_mixer.level(sink);
    if (!level)
        return;
    auto found = std::find_if(m_changed.begin(), m_changed.end(),
                              [&sink](const Changed& changed) { return changed.sink == sink; });
    Changed changed = found != m_changed.end() ? *found : Changed{sink, {}, {}, {}};
    if (level->muted && m_mixer.setMuted(sink, false) && !changed.mutedBefore)
        changed.mutedBefore = true;
    if (loudest(level->volume) < m_floor) {
        const ChannelVolumes raised = raisedTo(level->volume, m_floor);
        if (m_mixer.setVolume(sink, raised)) {
            if (!changed.volumeBefore)
                changed.volumeBefore = level->volume;
            changed.volumeSet = raised;
        }
    }
    if (!changed.mutedBefore && !changed.volumeBefore)
        return;
    if (found != m_changed.end())
        *found = changed;
    else
        m_changed.push_back(changed);
}

std::string AudibleOutput::giveBack() {
    const std::vector<Changed> changed = std::move(m_changed);
    m_changed.clear();
    bool lost = false;
    for (const Changed& sink : changed) {
        const std::optional<SinkLevel> level = m_mixer.level(sink.sink);
        if (!level) {
            // An output unplugged during the ring has nothing to give back to; a server gone has.
            lost = lost || !m_mixer.reachable();
            continue;
        }
        if (sink.volumeBefore && sameVolume(level->volume, sink.volumeSet))
            m_mixer.setVolume(sink.sink, *sink.volumeBefore);
        if (sink.mutedBefore && !level->muted)
            m_mixer.setMuted(sink.sink, *sink.mutedBefore);
    }
    return lost ? "the audio server is gone: the output's mute and volume as they were before the ring "
                  "were not given back"
                : std::string();
}

} // namespace platform
