#include "platform/sound/Chime.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

struct Note {
    double onset;     // seconds from the start of the loop
    double frequency; // Hz of the lowest partial
};

struct Partial {
    double ratio;     // to the note's frequency
    double amplitude; // relative to the lowest partial
    double decay;     // time constant of the exponential decay, in seconds
};

// G5, E5, C5: a falling major triad, the shape of a doorbell's chime.
constexpr std::array notes{Note{0.0, 783.99}, Note{0.4, 659.26}, Note{0.8, 523.25}};

// The upper partials are quieter and die away sooner, so each strike is bright and its tail mellow;
// the slightly stretched top partial gives the metallic colour of a bell.
constexpr std::array partials{Partial{1.0, 1.0, 0.5}, Partial{2.0, 0.5, 0.3}, Partial{3.0, 0.25, 0.2},
                              Partial{4.2, 0.15, 0.12}};

// A strike rises over a few milliseconds instead of jumping, which would click.
constexpr double attackSeconds = 0.005;
// The end of the loop is faded to zero so the jump back to its start is silent.
constexpr double fadeSeconds = 0.4;
// -1 dBFS: loud enough to wake someone, with room left before clipping.
constexpr double peakLevel = 0.891;

// How far a strike has risen `t` seconds after its onset.
double attack(double t) {
    return t < attackSeconds ? 0.5 - 0.5 * std::cos(std::numbers::pi * t / attackSeconds) : 1.0;
}

} // namespace

std::vector<std::int16_t> Chime::render(int sampleRate) {
    assert(sampleRate > 0);
    const double rate = sampleRate;
    const auto count = static_cast<std::size_t>(std::lround(LoopSeconds * rate));
    std::vector<double> mix(count, 0.0);

    for (const Note& note : notes) {
        const auto start = static_cast<std::size_t>(std::lround(note.onset * rate));
        for (const Partial& partial : partials) {
            // A decaying sine, amplitude * exp(-t / decay) * sin(omega * t), follows the recurrence
            // y[n] = 2 r cos(omega) y[n-1] - r^2 y[n-2]: two multiplications a sample instead of an
            // exponential and a sine, which keeps the first ring quick.
            const double omega = 2.0 * std::numbers::pi * note.frequency * partial.ratio / rate;
            const double r = std::exp(-1.0 / (partial.decay * rate));
            const double a1 = 2.0 * r * std::cos(omega);
            const double a2 = r * r;
            double before = 0.0;
            double now = start + 1 < count ? partial.amplitude * r * std::sin(omega) : 0.0;
            for (std::size_t i = start + 1; i < count; ++i) {
                mix[i] += now * attack(static_cast<double>(i - start) / rate);
                const double next = a1 * now - a2 * before;
                before = now;
                now = next;
            }
        }
    }

    const std::size_t fadeLength = std::min(count, static_cast<std::size_t>(std::lround(fadeSeconds * rate)));
    const std::size_t fadeStart = count - fadeLength;
    for (std::size_t i = fadeStart; i < count; ++i)
        mix[i] *= 0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(i - fadeStart + 1) /
                                       static_cast<double>(fadeLength));

    double peak = 0.0;
    for (double value : mix)
        peak = std::max(peak, std::abs(value));
    const double scale = peak > 0.0 ? peakLevel * 32767.0 / peak : 0.0;

    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(std::lround(mix[i] * scale));
    return samples;
}

} // namespace platform
