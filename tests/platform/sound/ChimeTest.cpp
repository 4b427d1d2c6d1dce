/*
 * Renders the chime at 22050, 44100 and 48000 Hz and checks its length, its peak and loudness, its
 * silent ends that let it loop, and that it strikes two or three notes. Each test gets a fresh
 * rendering from the fixture, and the helpers measure peak or RMS level over a sample range as a
 * fraction of full scale.
 */
#include "platform/sound/Chime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double fullScale = 32768.0;

// The largest absolute sample in [from, to); an empty range gives 0. The int cast keeps -32768
// from overflowing in std::abs.
double level(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
    int peak = 0;
    for (std::size_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak / fullScale;
}

// Needs from < to, since it divides by the range's length.
double rms(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from)) / fullScale;
}

// An amplitude of 0.5 gives about -6.02 dB; 0 gives minus infinity.
double dbfs(double amplitude) {
    return 20.0 * std::log10(amplitude);
}

class ChimeTest : public ::testing::TestWithParam<int> {
  protected:
    // Declared before `chime`, so it is set before `chime` is rendered with it.
    int rate = GetParam();
    std::vector<std::int16_t> chime = platform::Chime::render(rate);
    // At 44100 Hz, 20 ms gives round(882.0) = 882 samples.
    std::size_t milliseconds(double ms) const { return std::size_t(std::lround(ms * rate / 1000.0)); }
};

TEST_P(ChimeTest, OneLoopLastsItsLengthAtTheGivenRate) {
    EXPECT_EQ(chime.size(), std::size_t(std::lround(platform::Chime::LoopSeconds * rate)));
    EXPECT_GE(platform::Chime::LoopSeconds, 1.5);
    EXPECT_LE(platform::Chime::LoopSeconds, 4.0);
}

TEST_P(ChimeTest, PeaksJustBelowFullScaleAndNeverClips) {
    const double peak = level(chime, 0, chime.size());
    EXPECT_GT(dbfs(peak), -1.5);
    EXPECT_LT(dbfs(peak), -0.5);
    for (std::size_t i = 0; i < chime.size(); ++i)
        ASSERT_TRUE(chime[i] > -32768 && chime[i] < 32767) << "sample " << i << " is at full scale";
}

TEST_P(ChimeTest, IsLoudWhileItsNotesRing) {
    // The notes fill the first half of the loop; the rest is their tail and the pause.
    EXPECT_GT(dbfs(rms(chime, 0, chime.size() / 2)), -14.0);
    EXPECT_GT(dbfs(rms(chime, 0, chime.size())), -20.0);
}

TEST_P(ChimeTest, LoopStartsAndEndsInSilenceSoItRepeatsWithoutAClick) {
    EXPECT_LT(level(chime, 0, 1), 0.001);
    EXPECT_LT(level(chime, 0, milliseconds(1)), 0.2);
    EXPECT_LT(level(chime, chime.size() - milliseconds(50), chime.size()), 0.01);
    // Repeating the loop joins back() to front(), so these two must nearly match.
    EXPECT_LT(std::abs(chime.back() - chime.front()) / fullScale, 0.001);
}

TEST_P(ChimeTest, StrikesTwoOrThreeNotes) {
    // A strike shows as a sudden rise of the level from one 20 ms window to the next.
    const std::size_t window = milliseconds(20);
    int strikes = 0;
    double previous = 0.0;
    // A last window shorter than `window` is left out.
    for (std::size_t from = 0; from + window <= chime.size(); from += window) {
        const double current = rms(chime, from, from + window);
        // The 0.05 floor keeps rises in near-silence from counting as strikes.
        if (current > 0.05 && current > 1.5 * previous)
            ++strikes;
        previous = current;
    }
    EXPECT_GE(strikes, 2);
    EXPECT_LE(strikes, 3);
}

INSTANTIATE_TEST_SUITE_P(Chime, ChimeTest, ::testing::Values(22050, 44100, 48000),
                         [](const auto& info) { return std::to_string(info.param) + "Hz"; });

} // namespace
