#include "platform/sound/mixer/AudibleOutput.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::AudibleOutput;
using platform::ChannelVolumes;
using platform::Mixer;
using platform::SinkLevel;

// Percent as pactl shows it, in the server's units.
std::uint32_t percent(int value) {
    return std::uint32_t(value) * Mixer::Full / 100;
}
SinkLevel stereo(bool muted, int left, int right) {
    return SinkLevel{muted, {percent(left), percent(right)}};
}
SinkLevel stereo(bool muted, int both) {
    return stereo(muted, both, both);
}

// An audio server's sinks in memory. A server that is down answers nothing; one that restarts loses
// nothing here unless the test says so.
class FakeMixer final : public Mixer {
  public:
    bool reachable() override { return up; }
    std::optional<SinkLevel> level(const std::string& sink) override {
        if (!up || !sinks.contains(sink))
            return std::nullopt;
        return sinks[sink];
    }
    bool setMuted(const std::string& sink, bool muted) override {
        if (!up || !sinks.contains(sink))
            return false;
        ++writes;
        sinks[sink].muted = muted;
        return true;
    }
    bool setVolume(const std::string& sink, const ChannelVolumes& volume) override {
        if (!up || !sinks.contains(sink))
            return false;
        ++writes;
        sinks[sink].volume = volume;
        return true;
    }

    bool up = true;
    int writes = 0;
    std::map<std::string, SinkLevel> sinks;
};

struct RingCase {
    const char* what;
    SinkLevel before;
    SinkLevel ringing;
};

class AudibleOutputRing : public testing::TestWithParam<RingCase> {};

// A ring from start to stop on one sink that nobody touches: audible while it rings, as it was after.
TEST_P(AudibleOutputRing, MakesTheSinkAudibleAndGivesItBack) {
    const RingCase& ring = GetParam();
    FakeMixer mixer;
    mixer.sinks["speakers"] = ring.before;
    AudibleOutput output(mixer, 50);
    output.streamOn("speakers");
    EXPECT_EQ(mixer.sinks["speakers"], ring.ringing);
    EXPECT_EQ(output.giveBack(), "");
    EXPECT_EQ(mixer.sinks["speakers"], ring.before);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, AudibleOutputRing,
    testing::Values(RingCase{"muted at 40 %", stereo(true, 40), stereo(false, 50)},
                    RingCase{"at 10 %", stereo(false, 10), stereo(false, 50)},
                    RingCase{"muted at 70 %", stereo(true, 70), stereo(false, 70)},
                    RingCase{"at 70 %, left alone", stereo(false, 70), stereo(false, 70)},
                    RingCase{"at the floor exactly", stereo(false, 50), stereo(false, 50)},
                    RingCase{"at 0 %", stereo(false, 0), stereo(false, 50)},
                    // The balance stays: the louder channel comes up to the floor.
                    RingCase{"left at 20 %, right at 40 %", stereo(false, 20, 40), stereo(false, 25, 50)},
                    RingCase{"mono at 30 %", SinkLevel{false, {percent(30)}},
                             SinkLevel{false, {percent(50)}}}),
    [](const testing::TestParamInfo<RingCase>& info) { return "case" + std::to_string(info.index); });

TEST(AudibleOutput, LeavesAnAudibleSinkUntouched) {
    FakeMixer mixer;
    mixer.sinks["speakers"] = stereo(false, 70);
    AudibleOutput output(mixer, 50);
    output.streamOn("speakers");
    EXPECT_FALSE(output.changedAnything());
    EXPECT_EQ(output.giveBack(), "");
    EXPECT_EQ(mixer.writes, 0);
}

TEST(AudibleOutput, KeepsWhatTheUserSetDuringTheRing) {
    struct Case {
        const char* what;
        SinkLevel before;
        SinkLevel userSets; // during the ring
        SinkLevel after;
    };
    const Case cases[] = {
        {"the volume to 80 %", stereo(false, 10), stereo(false, 80), stereo(false, 80)},
        {"the volume down to 20 %", stereo(false, 10), stereo(false, 20), stereo(false, 20)},
        // Each of the two is the user's own: a volume changed gets the mute back, and the other way round.
        {"the volume of a muted sink", stereo(true, 40), stereo(false, 80), stereo(true, 80)},
        {"a mute", stereo(true, 40), stereo(true, 50), stereo(true, 40)},
        {"a mute of a sink that was not muted", stereo(false, 10), stereo(true, 50), stereo(true, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMixer mixer;
        mixer.sinks["speakers"] = c.before;
        AudibleOutput output(mixer, 50);
        output.streamOn("speakers");
        mixer.sinks["speakers"] = c.userSets;
        EXPECT_EQ(output.giveBack(), "");
        EXPECT_EQ(mixer.sinks["speakers"], c.after);
    }
}

TEST(AudibleOutput, GivesBothSinksBackWhenTheStreamMoves) {
    FakeMixer mixer;
    mixer.sinks["speakers"] = stereo(true, 40);
    mixer.sinks["headphones"] = stereo(false, 10);
    AudibleOutput output(mixer, 50);
    output.streamOn("speakers");
    output.streamOn("headphones"); // plugged in during the ring
    EXPECT_EQ(mixer.sinks["headphones"], stereo(false, 50));
    EXPECT_EQ(mixer.sinks["speakers"], stereo(false, 50));
    EXPECT_EQ(output.giveBack(), "");
    EXPECT_EQ(mixer.sinks["speakers"], stereo(true, 40));
    EXPECT_EQ(mixer.sinks["headphones"], stereo(false, 10));
}

TEST(AudibleOutput, GivesBackTheFirstLevelWhenTheStreamComesBackToASink) {
    // Headphones in and out again, or the server back after a restart with the sink as the user had it:
    // the sink is made audible again, and the level before the ring is what it gets back.
    FakeMixer mixer;
    mixer.sinks["speakers"] = stereo(true, 40);
    mixer.sinks["headphones"] = stereo(false, 70);
    AudibleOutput output(mixer, 50);
    output.streamOn("speakers");
    output.streamOn("headphones");
    mixer.sinks["speakers"] = stereo(true, 30); // as a restarted server brings it back
    output.streamOn("speakers");
    EXPECT_EQ(mixer.sinks["speakers"], stereo(false, 50));
    EXPECT_EQ(output.giveBack(), "");
    EXPECT_EQ(mixer.sinks["speakers"], stereo(true, 40));
    EXPECT_EQ(mixer.sinks["headphones"], stereo(false, 70));
}

TEST(AudibleOutput, ASinkUnpluggedDuringTheRingIsForgottenQuietly) {
    FakeMixer mixer;
    mixer.sinks["speakers"] = stereo(false, 10);
    mixer.sinks["headphones"] = stereo(true, 10);
    AudibleOutput output(mixer, 50);
    output.streamOn("headphones");
    mixer.sinks.erase("headphones");
    output.streamOn("speakers");
    EXPECT_EQ(output.giveBack(), "");
    EXPECT_EQ(mixer.sinks["speakers"], stereo(false, 10));
}

TEST(AudibleOutput, AServerGoneAtTheEndGivesNothingBackAndSaysSoOnce) {
    FakeMixer mixer;
    mixer.sinks["speakers"] = stereo(true, 40);
    mixer.sinks["headphones"] = stereo(false, 10);
    AudibleOutput output(mixer, 50);
    output.streamOn("speakers");
    output.streamOn("headphones");
    mixer.up = false;
    const int writes = mixer.writes;
    const std::string said = output.giveBack();
    EXPECT_NE(said.find("audio server is gone"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), std::string::npos);
    EXPECT_EQ(mixer.writes, writes);
    // Forgotten: a server that comes back later is not touched.
    mixer.up = true;
    EXPECT_EQ(output.giveBack(), "");
    EXPECT_EQ(mixer.sinks["speakers"], stereo(false, 50));
}

TEST(AudibleOutput, AServerGoneMidRingIsMadeAudibleAgainOnceBack) {
    FakeMixer mixer;
    mixer.sinks["speakers"] = stereo(true, 40);
    AudibleOutput output(mixer, 50);
    mixer.up = false;
    output.streamOn("speakers"); // the stream showed up while the server went away
    EXPECT_EQ(mixer.sinks["speakers"], stereo(true, 40));
    mixer.up = true;
    output.streamOn("speakers");
    EXPECT_EQ(mixer.sinks["speakers"], stereo(false, 50));
    EXPECT_EQ(output.giveBack(), "");
    EXPECT_EQ(mixer.sinks["speakers"], stereo(true, 40));
}

TEST(AudibleOutput, NothingChangedMeansNothingToSayWithTheServerGone) {
    FakeMixer mixer;
    mixer.sinks["speakers"] = stereo(false, 70);
    AudibleOutput output(mixer, 50);
    output.streamOn("speakers");
    mixer.up = false;
    EXPECT_EQ(output.giveBack(), "");
}

} // namespace
