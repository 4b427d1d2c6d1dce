/*
 * Tests the SDL sound player by sending SDL's output to its disk audio driver, so the mixed device
 * stream lands in a raw file that is read back as interleaved 16-bit samples. The helpers build
 * WAV files in memory from a deterministic signal and hand them to the player to loop. The tests
 * then poll the output file's size until enough has been written, find one whole copy of the
 * expected loop, and check that it repeats without a gap to the end. The fixture points the SDL
 * environment variables at a fresh temporary directory before the first play, then destroys the
 * player before restoring them. The cases cover format conversion, resampling, the chime for
 * unusable names, stop, replace, replay, SDL's init lifetime, a missing device and the idle close.
 */
#include "platform/SdlSoundPlayer.h"

#include "platform/Chime.h"

#include <QCoreApplication>
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::SdlSoundPlayer;
using Samples = std::vector<std::int16_t>;
namespace fs = std::filesystem;

// Samples per interleaved frame of the device output; every helper below steps through the output
// in whole frames of this many samples.
constexpr std::size_t channels = SdlSoundPlayer::Channels;
// Bytes per device frame; with two channels that is 4.
constexpr std::size_t frameBytes = channels * sizeof(std::int16_t);

// ---- WAV fixtures ----

struct WavFormat {
    // The defaults describe 16-bit stereo 48 kHz integer PCM, which the tests treat as the device
    // format needing no conversion.
    std::uint16_t tag = 1; // 1 integer PCM, 3 IEEE float
    std::uint16_t bits = 16;
    std::uint16_t channels = 2;
    std::uint32_t rate = 48000;
};

// A busy, deterministic signal in [1, 24000], times `sign`; channels differ so a swap would show.
int testSignal(std::size_t frame, std::size_t channel, int sign) {
    // Frame 1, channel 1 gives 1 + (7919 + 3119) % 24000 = 11039; frame 4, channel 0 gives 1 +
    // 31676 % 24000 = 7677. The result is never 0, so silence can always be told apart, and ±24000
    // fits in int16.
    return sign * int(1 + (frame * 7919 + channel * 3119) % 24000);
}

// Encodes `frames` interleaved frames of the test signal in the given sample format, copying each
// value's bytes in host order.
std::string encodePcm(const WavFormat& format, std::size_t frames, int sign) {
    std::string data;
    // A generic lambda, so the argument's type sets the width: 1 byte for uint8, 2 for int16, 4
    // for float and int32.
    auto put = [&data](auto value) { data.append(reinterpret_cast<const char*>(&value), sizeof value); };
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (std::size_t channel = 0; channel < format.channels; ++channel) {
            const int value = testSignal(frame, channel, sign);
            // Float scales by 1/32768 (24000 becomes about 0.732). 8-bit is unsigned around 128
            // with integer division truncating toward zero (11039 → 171, -11039 → 85). Any width
            // other than 8 or 16 is written as 32-bit, with the value in the top 16 bits.
            if (format.tag == 3)
                put(float(value) / 32768.0f);
            else if (format.bits == 8)
                put(std::uint8_t(128 + value / 256));
            else if (format.bits == 16)
                put(std::int16_t(value));
            else
                put(std::int32_t(value) * 65536);
        }
    }
    return data;
}

// Builds a minimal WAV: a RIFF header, a 16-byte fmt chunk and one data chunk holding `data`
// unchanged.
std::string wavFile(const WavFormat& format, const std::string& data) {
    std::string file;
    auto put32 = [&file](std::uint32_t value) { file.append(reinterpret_cast<const char*>(&value), 4); };
    auto put16 = [&file](std::uint16_t value) { file.append(reinterpret_cast<const char*>(&value), 2); };
    // Bytes per frame: stereo 16-bit gives 4, mono 8-bit gives 1.
    const std::uint16_t blockAlign = format.channels * format.bits / 8;
    file += "RIFF";
    // The RIFF size excludes its own 8 bytes: "WAVE" (4) + fmt chunk (8 + 16) + data header (8) =
    // 36, plus the samples.
    put32(std::uint32_t(36 + data.size()));
    file += "WAVEfmt ";
    put32(16);
    put16(format.tag);
    put16(format.channels);
    put32(format.rate);
    // Byte rate, e.g. 48000 × 4 = 192000 for the defaults.
    put32(format.rate * blockAlign);
    put16(blockAlign);
    put16(format.bits);
    file += "data";
    put32(std::uint32_t(data.size()));
    return file + data;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    // Truncates, so rewriting an existing path replaces the whole file; the replay test relies on
    // this.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The 16-bit stereo 48 kHz frames of a signal already in the device format.
Samples deviceSignal(std::size_t frames, int sign) {
    // What the player should emit for a default-format file of the same signal: each value cast
    // straight to int16, with no conversion loss.
    Samples samples;
    for (std::size_t frame = 0; frame < frames; ++frame)
        for (std::size_t channel = 0; channel < channels; ++channel)
            samples.push_back(std::int16_t(testSignal(frame, channel, sign)));
    return samples;
}

// Each sample the chime renders at the player's rate is repeated once per channel, giving the
// expected interleaved output.
Samples chimeAtDeviceFormat() {
    Samples stereo;
    for (std::int16_t sample : platform::Chime::render(SdlSoundPlayer::SampleRate))
        stereo.insert(stereo.end(), channels, sample);
    return stereo;
}

// ---- Reading what the disk audio driver wrote ----

Samples readSamples(const fs::path& path) {
    // Reads the whole file as it stands, even while the audio thread may still be appending.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Rounds down to whole frames, so a partly written last frame is dropped: 10 bytes give 2
    // frames, i.e. 4 samples.
    Samples samples(bytes.size() / frameBytes * channels);
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

// Gives 0 instead of throwing while the driver has not yet created the file.
std::uintmax_t sizeOf(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// Bounded wait for the audio thread to have written at least `bytes`.
bool waitForBytes(const fs::path& path, std::uintmax_t bytes) {
    // 3000 checks 5 ms apart bound the wait to roughly 15 seconds before giving up.
    for (int attempt = 0; attempt < 3000; ++attempt) {
        if (sizeOf(path) >= bytes)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool near(int a, int b, int tolerance) {
    return std::abs(a - b) <= tolerance;
}

// The first frame of `out` from which a whole copy of `loop` follows.
std::optional<std::size_t> findLoop(const Samples& out, const Samples& loop, int tolerance = 0) {
    // Starts only on frame boundaries, so the returned sample index is a multiple of `channels`.
    // An empty `loop` matches at 0.
    for (std::size_t start = 0; start + loop.size() <= out.size(); start += channels) {
        std::size_t i = 0;
        while (i < loop.size() && near(out[start + i], loop[i], tolerance))
            ++i;
        if (i == loop.size())
            return start;
    }
    return std::nullopt;
}

// The first sample from `start` on that does not continue `loop` repeated from its beginning at `start`.
std::size_t endOfLoop(const Samples& out, std::size_t start, const Samples& loop, int tolerance = 0) {
    std::size_t i = start;
    // Compares against the loop modulo its length, so one call follows any number of back-to-back
    // copies. With a 9602-sample loop starting at 100, sample 9702 is compared with loop[0].
    while (i < out.size() && near(out[i], loop[(i - start) % loop.size()], tolerance))
        ++i;
    return i;
}

// From `start` to the end, `out` is `loop` repeated without a gap, at least twice over.
::testing::AssertionResult loopsToTheEnd(const Samples& out, std::size_t start, const Samples& loop,
                                         int tolerance = 0) {
    const std::size_t end = endOfLoop(out, start, loop, tolerance);
    // Rounds the output down to whole frames, the point a perfect loop would reach.
    const std::size_t last = out.size() - out.size() % channels;
    // A mismatch before the end means a gap, a jump or a wrong sample. The message gives its
    // offset within the loop.
    if (end < last)
        return ::testing::AssertionFailure()
               << "sample " << end << " (" << (end - start) % loop.size() << " into the loop) is " << out[end]
               << ", expected " << loop[(end - start) % loop.size()];
    // At least two full copies are required, so the output proves a restart happened as well as a
    // single play.
    if (last - start < 2 * loop.size())
        return ::testing::AssertionFailure()
               << "only " << last - start << " samples of a " << loop.size() << "-sample loop were written";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult silent(const Samples& out, std::size_t from, std::size_t to) {
    // Clamped to the output's size, so a range past its end passes on the part that exists.
    for (std::size_t i = from; i < to && i < out.size(); ++i)
        if (out[i] != 0)
            return ::testing::AssertionFailure() << "sample " << i << " is " << out[i];
    return ::testing::AssertionSuccess();
}

// ---- The fixture: SDL's disk driver writes the real output to a file ----

class SdlSoundPlayerTest : public ::testing::Test {
  protected:
    // The player member already exists when this runs, so these variables only take effect because
    // SDL audio starts at the first play, as a later test checks.
    void SetUp() override {
        char pattern[] = "/tmp/sdl-sound-test-XXXXXX";
        // mkdtemp fills in the Xs in place, which is why the pattern is a writable array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        output = dir / "output.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        // A couple of milliseconds per buffer instead of real time keeps the tests short.
        setenv("SDL_DISKAUDIODELAY", "2", 1);
    }

    void TearDown() override {
        // The player goes first so the device closes and SDL audio quits before the variables
        // change and the directory holding the output is removed.
        player.reset();
        if (savedDriver)
            setenv("SDL_AUDIODRIVER", savedDriver->c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        fs::remove_all(dir);
    }

    fs::path fixture(const std::string& name, const std::string& bytes) {
        writeFile(dir / name, bytes);
        return dir / name;
    }

    // Waits until the output holds `loop` from its start and then `loops` times its length more.
    void waitForLoops(const Samples& loop, double loops, int tolerance = 0) {
        // One loop's length plus 64 KiB leaves room for silence written before the sound starts.
        ASSERT_TRUE(waitForBytes(output, loop.size() * sizeof(std::int16_t) + 65536));
        std::optional<std::size_t> start;
        // Each miss waits for another 64 KiB and searches again, up to 100 times.
        for (int attempt = 0; attempt < 100 && !start; ++attempt) {
            start = findLoop(readSamples(output), loop, tolerance);
            if (!start) {
                ASSERT_TRUE(waitForBytes(output, sizeOf(output) + 65536));
            }
        }
        ASSERT_TRUE(start) << "the sound never appeared in the output";
        // The target is in samples: a start at 2048 with a 9602-sample loop and 3.5 loops gives
        // 35655 samples, i.e. 71310 bytes.
        const double samples = double(*start) + loops * double(loop.size());
        ASSERT_TRUE(waitForBytes(output, std::uintmax_t(samples * sizeof(std::int16_t))));
    }

    // Ends the player, which closes the output file, and returns everything it wrote.
    Samples finish() {
        // Leaves `player` null, so a later reset in TearDown does nothing.
        player.reset();
        return readSamples(output);
    }

    // Captured when the fixture is constructed, before SetUp overwrites the variable, so TearDown
    // can restore the value from outside the test.
    std::optional<std::string> savedDriver = std::getenv("SDL_AUDIODRIVER")
                                                 ? std::optional<std::string>(std::getenv("SDL_AUDIODRIVER"))
                                                 : std::nullopt;
    fs::path dir;
    fs::path output;
    // Default-constructed for every test; individual tests may replace or reset it.
    std::unique_ptr<SdlSoundPlayer> player = std::make_unique<SdlSoundPlayer>();
};

// 4801 frames share no factor with the device's 1024-frame buffer, so no buffer boundary falls on the
// loop's end by chance: a restart always shows as a jump.
constexpr std::size_t loopFrames = 4801;

// A file already in the device format must come out bit for bit, with zero tolerance, looping with
// no gap.
TEST_F(SdlSoundPlayerTest, LoopsAWavFileInTheDeviceFormatSampleForSample) {
    const WavFormat deviceFormat{1, 16, 2, 48000};
    const Samples loop = deviceSignal(loopFrames, 1);
    player->playLooping(fixture("exact.wav", wavFile(deviceFormat, encodePcm(deviceFormat, loopFrames, 1))));
    waitForLoops(loop, 3.5);

    const Samples out = finish();
    const auto start = findLoop(out, loop);
    ASSERT_TRUE(start);
    EXPECT_TRUE(silent(out, 0, *start));
    EXPECT_TRUE(loopsToTheEnd(out, *start, loop));
}

struct SameRateCase {
    const char* name;
    WavFormat format;
};

// Lets gtest print a parameter by its case name in failure messages.
std::ostream& operator<<(std::ostream& out, const SameRateCase& param) {
    return out << param.name;
}

class SameRateFormats : public SdlSoundPlayerTest, public ::testing::WithParamInterface<SameRateCase> {};

// Without resampling every format maps straight onto 16-bit stereo: a mono sample goes to both channels,
// wider samples lose their low bits. SDL's conversion passes through floating point, hence a small tolerance.
TEST_P(SameRateFormats, PlayConvertedToTheDeviceFormat) {
    const WavFormat format = GetParam().format;
    Samples loop;
    for (std::size_t frame = 0; frame < loopFrames; ++frame) {
        for (std::size_t channel = 0; channel < channels; ++channel) {
            // A mono source's single channel is expected on every output channel.
            const int value = testSignal(frame, format.channels == 1 ? 0 : channel, 1);
            // 8-bit keeps only what survives the 256 step: 11039 becomes 43 × 256 = 11008. The
            // 32-bit and float encodings return to `value` once the low bits are dropped.
            loop.push_back(std::int16_t(format.bits == 8 ? value / 256 * 256 : value));
        }
    }
    // Absorbs rounding from SDL's floating-point conversion path.
    constexpr int tolerance = 2;
    player->playLooping(fixture("same-rate.wav", wavFile(format, encodePcm(format, loopFrames, 1))));
    waitForLoops(loop, 3.5, tolerance);

    const Samples out = finish();
    const auto start = findLoop(out, loop, tolerance);
    ASSERT_TRUE(start);
    EXPECT_TRUE(silent(out, 0, *start));
    EXPECT_TRUE(loopsToTheEnd(out, *start, loop, tolerance));
}

// Every case is at 48000 Hz, so only the sample encoding and the channel count change.
INSTANTIATE_TEST_SUITE_P(SdlSoundPlayer, SameRateFormats,
                         ::testing::Values(SameRateCase{"Unsigned8BitMono", {1, 8, 1, 48000}},
                                           SameRateCase{"Signed16BitMono", {1, 16, 1, 48000}},
                                           SameRateCase{"Signed32BitStereo", {1, 32, 2, 48000}},
                                           SameRateCase{"Float32BitStereo", {3, 32, 2, 48000}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ResampledCase {
    const char* name;
    WavFormat format;
    std::size_t frames;
};

std::ostream& operator<<(std::ostream& out, const ResampledCase& param) {
    return out << param.name;
}

class ResampledFormats : public SdlSoundPlayerTest, public ::testing::WithParamInterface<ResampledCase> {};

// A resampled clip is compared with SDL's own conversion of the same samples; what matters here is that
// the whole clip plays, its end included, and loops without a gap.
TEST_P(ResampledFormats, PlayWholeAfterResampling) {
    const ResampledCase& param = GetParam();
    const std::string pcm = encodePcm(param.format, param.frames, 1);

    // Maps the fixture's encodings to SDL's; the instantiated cases use only these three.
    const SDL_AudioFormat sdlFormat = param.format.tag == 3    ? AUDIO_F32LSB
                                      : param.format.bits == 8 ? AUDIO_U8
                                                               : AUDIO_S16LSB;
    SDL_AudioCVT cvt;
    ASSERT_GE(SDL_BuildAudioCVT(&cvt, sdlFormat, Uint8(param.format.channels), int(param.format.rate),
                                AUDIO_S16SYS, Uint8(channels), SdlSoundPlayer::SampleRate),
              0);
    // SDL converts in place and needs len × len_mult bytes of room.
    std::vector<Uint8> buffer(pcm.size() * std::size_t(cvt.len_mult));
    std::memcpy(buffer.data(), pcm.data(), pcm.size());
    cvt.buf = buffer.data();
    // The input length in bytes; after conversion, len_cvt holds the output length.
    cvt.len = int(pcm.size());
    ASSERT_EQ(SDL_ConvertAudio(&cvt), 0);
    // The converted output, truncated to whole device frames, becomes the expected loop.
    Samples loop(std::size_t(cvt.len_cvt) / frameBytes * channels);
    std::memcpy(loop.data(), buffer.data(), loop.size() * sizeof(std::int16_t));
    // 801 frames at 8000 Hz give 4806 frames at 48000 Hz; 4411 at 44100 Hz give about 4801.1.
    const double wholeFrames = double(param.frames) * SdlSoundPlayer::SampleRate / param.format.rate;
    // A reference missing its tail would let a player that drops the clip's end pass, so it must
    // be within a frame of the full length.
    ASSERT_NEAR(double(loop.size() / channels), wholeFrames, 1.0) << "the reference itself lost its end";

    player->playLooping(fixture("resampled.wav", wavFile(param.format, pcm)));
    // Zero tolerance: the player's output must equal SDL's own conversion of the same samples.
    waitForLoops(loop, 3.5);

    const Samples out = finish();
    const auto start = findLoop(out, loop);
    ASSERT_TRUE(start);
    EXPECT_TRUE(silent(out, 0, *start));
    EXPECT_TRUE(loopsToTheEnd(out, *start, loop));
}

INSTANTIATE_TEST_SUITE_P(SdlSoundPlayer, ResampledFormats,
                         ::testing::Values(ResampledCase{"Signed16BitMono8k", {1, 16, 1, 8000}, 801},
                                           ResampledCase{"Unsigned8BitMono11k", {1, 8, 1, 11025}, 1103},
                                           ResampledCase{"Float32BitStereo44k", {3, 32, 2, 44100}, 4411}),
                         [](const auto& info) { return std::string(info.param.name); });

// A capture-less lambda or a plain function can fill `make`.
struct BadNameCase {
    const char* name;
    // Returns the sound name to play, creating whatever file it needs in `dir`.
    std::string (*make)(const fs::path& dir);
};

std::ostream& operator<<(std::ostream& out, const BadNameCase& param) {
    return out << param.name;
}

// The header still claims all 9600 data bytes, but only the first half of the 9644-byte file is
// written.
std::string truncatedWav(const fs::path& dir) {
    const WavFormat format;
    const std::string whole = wavFile(format, encodePcm(format, 2400, 1));
    writeFile(dir / "truncated.wav", whole.substr(0, whole.size() / 2));
    // Relies on fs::path converting implicitly to std::string.
    return dir / "truncated.wav";
}

std::string corruptWav(const fs::path& dir) {
    std::string bytes = wavFile(WavFormat{}, encodePcm(WavFormat{}, 2400, 1));
    // Bytes 20–21 follow "RIFF", the size, "WAVE", "fmt " and the chunk size, and hold the format
    // tag; this writes 0x1234 little-endian.
    bytes[20] = char(0x34); // an unknown encoding in the format chunk
    bytes[21] = char(0x12);
    writeFile(dir / "corrupt.wav", bytes);
    return dir / "corrupt.wav";
}

std::string emptyWav(const fs::path& dir) {
    // A valid header whose data chunk is zero bytes long.
    writeFile(dir / "empty.wav", wavFile(WavFormat{}, ""));
    return dir / "empty.wav";
}

std::string textFile(const fs::path& dir) {
    writeFile(dir / "notes.wav", "This is not a sound.\n");
    return dir / "notes.wav";
}

class BadNames : public SdlSoundPlayerTest, public ::testing::WithParamInterface<BadNameCase> {};

// Whatever is wrong with the name, the player must loop the chime, starting after silence only.
TEST_P(BadNames, PlayTheChime) {
    const Samples chime = chimeAtDeviceFormat();
    player->playLooping(GetParam().make(dir));
    waitForLoops(chime, 2.2);

    const Samples out = finish();
    const auto start = findLoop(out, chime);
    ASSERT_TRUE(start);
    EXPECT_TRUE(silent(out, 0, *start));
    EXPECT_TRUE(loopsToTheEnd(out, *start, chime));
}

// Names that cannot play: a foreign path, a missing file, an empty name, a directory, text,
// truncated and corrupt WAVs, and a WAV without samples.
INSTANTIATE_TEST_SUITE_P(
    SdlSoundPlayer, BadNames,
    ::testing::Values(
        BadNameCase{"WindowsDefault",
                    [](const fs::path&) { return std::string("C:\\Windows\\Media\\Chord.wav"); }},
        BadNameCase{"Missing", [](const fs::path& dir) { return (dir / "missing.wav").string(); }},
        BadNameCase{"Empty", [](const fs::path&) { return std::string(); }},
        BadNameCase{"Directory", [](const fs::path& dir) { return dir.string(); }},
        BadNameCase{"TextFile", textFile}, BadNameCase{"TruncatedWav", truncatedWav},
        BadNameCase{"CorruptWav", corruptWav}, BadNameCase{"WavWithoutSamples", emptyWav}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SdlSoundPlayerTest, StopSilencesTheSoundWhateverNameItCarries) {
    const WavFormat format;
    const Samples loop = deviceSignal(loopFrames, 1);
    player->playLooping(fixture("first.wav", wavFile(format, encodePcm(format, loopFrames, 1))));
    waitForLoops(loop, 2.0);
    // After stop the device keeps writing, so another 512 KiB of output can be awaited and checked
    // for silence.
    player->stop();
    const std::uintmax_t stoppedAt = sizeOf(output);
    ASSERT_TRUE(waitForBytes(output, stoppedAt + 512 * 1024));

    const Samples out = finish();
    const auto start = findLoop(out, loop);
    ASSERT_TRUE(start);
    // What the audio thread had mixed but not yet written when stop returned may still follow.
    const std::size_t settled = stoppedAt / sizeof(std::int16_t) + 32768;
    EXPECT_TRUE(silent(out, settled, out.size()));
    // At least 65536 silent samples must follow the margin, so the silence is not just a short
    // tail.
    EXPECT_GT(out.size(), settled + 65536);
}

struct ReplaceCase {
    const char* name;
    int secondSign; // 1 plays the first file again, -1 a different one
    std::size_t secondFrames;
};

std::ostream& operator<<(std::ostream& out, const ReplaceCase& param) {
    return out << param.name;
}

class Replacing : public SdlSoundPlayerTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(Replacing, ANewPlayStartsTheNewSoundFromItsBeginningWithoutAGap) {
    const WavFormat format;
    const Samples first = deviceSignal(loopFrames, 1);
    const Samples second = deviceSignal(GetParam().secondFrames, GetParam().secondSign);
    const fs::path firstPath = fixture("first.wav", wavFile(format, encodePcm(format, loopFrames, 1)));
    // SameFileAgain plays the very same path again, so only a restart from its beginning can show
    // the replacement.
    const fs::path secondPath =
        GetParam().secondSign == 1
            ? firstPath
            : fixture("second.wav", wavFile(format, encodePcm(format, GetParam().secondFrames, -1)));

    player->playLooping(firstPath);
    waitForLoops(first, 1.5);
    // Recorded before the second play, so the wait below counts only output written after it.
    const std::uintmax_t replacedAt = sizeOf(output);
    player->playLooping(secondPath);
    // Three lengths of the second sound, plus slack, so it can be seen looping twice after the
    // switch.
    ASSERT_TRUE(waitForBytes(output, replacedAt + 3 * second.size() * sizeof(std::int16_t) + 65536));

    const Samples out = finish();
    const auto start = findLoop(out, first);
    ASSERT_TRUE(start);
    // Where the output stops continuing the first sound. Because 4801 frames never line up with a
    // buffer end, a restart always breaks the match here.
    const std::size_t switched = endOfLoop(out, *start, first);
    EXPECT_GT(switched, *start + first.size()) << "the first sound was cut before it had played once";
    // The second sound must start at the exact sample where the first stopped matching, so there
    // is no silence between them.
    EXPECT_TRUE(loopsToTheEnd(out, switched, second));
}

INSTANTIATE_TEST_SUITE_P(SdlSoundPlayer, Replacing,
                         ::testing::Values(ReplaceCase{"SameFileAgain", 1, loopFrames},
                                           ReplaceCase{"AnotherFile", -1, 3203}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SdlSoundPlayerTest, PlayAfterStopReadsTheFileAgainAndStartsFromItsBeginning) {
    const WavFormat format;
    const Samples before = deviceSignal(loopFrames, 1);
    const Samples after = deviceSignal(3203, -1);
    const fs::path path = fixture("changing.wav", wavFile(format, encodePcm(format, loopFrames, 1)));

    player->playLooping(path.string());
    waitForLoops(before, 1.5);
    player->stop();
    // Rewritten while stopped, so the next play can only produce `after` if it reads the file
    // again.
    writeFile(path, wavFile(format, encodePcm(format, 3203, -1)));
    const std::uintmax_t stoppedAt = sizeOf(output);
    // Lets at least 64 KiB of output be written between the stop and the next play.
    ASSERT_TRUE(waitForBytes(output, stoppedAt + 65536));
    player->playLooping(path.string());
    ASSERT_TRUE(waitForBytes(output, sizeOf(output) + 3 * after.size() * sizeof(std::int16_t) + 65536));

    const Samples out = finish();
    const auto start = findLoop(out, before);
    ASSERT_TRUE(start);
    std::size_t restart = endOfLoop(out, *start, before);
    // `after` never contains 0, so its first sample is the first nonzero one after the silence.
    while (restart < out.size() && out[restart] == 0)
        ++restart;
    // Its start must lie beyond the output written at the stop, proving the stop left a silent
    // stretch.
    EXPECT_GT(restart, stoppedAt / sizeof(std::int16_t)) << "no silence between the stop and the next play";
    EXPECT_TRUE(loopsToTheEnd(out, restart, after));
}

TEST_F(SdlSoundPlayerTest, StartsSdlAudioOnlyAtTheFirstPlayAndQuitsItAtTheEnd) {
    // A stop before any play must neither start SDL audio nor create the output file.
    player->stop();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_EQ(sizeOf(output), 0u);

    // Even a name that cannot play starts SDL audio, because the chime plays instead.
    player->playLooping("C:\\Windows\\Media\\Chord.wav");
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    player.reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

struct NoDeviceCase {
    const char* name;
    const char* driver;
    const char* outputDirectory; // under the test's directory; missing, so the disk driver cannot open
};

std::ostream& operator<<(std::ostream& out, const NoDeviceCase& param) {
    return out << param.name;
}

class WithoutADevice : public SdlSoundPlayerTest, public ::testing::WithParamInterface<NoDeviceCase> {};

TEST_P(WithoutADevice, PlayReportsOneLineAndTheNextPlayTriesAgain) {
    const WavFormat format;
    const Samples loop = deviceSignal(loopFrames, 1);
    const fs::path path = fixture("sound.wav", wavFile(format, encodePcm(format, loopFrames, 1)));
    // With "." the path is writable and only the unknown driver fails; a missing directory makes
    // the disk driver itself fail to open.
    const std::string unwritable = (dir / GetParam().outputDirectory / "output.raw").string();
    setenv("SDL_AUDIODRIVER", GetParam().driver, 1);
    setenv("SDL_DISKAUDIOFILE", unwritable.c_str(), 1);

    // Tries both a real file and the empty name, so the report appears whatever is being played.
    for (const std::string& name : {path.string(), std::string()}) {
        ::testing::internal::CaptureStderr();
        player->playLooping(name);
        player->stop();
        const std::string error = ::testing::internal::GetCapturedStderr();
        const std::size_t report = error.find("zorvo-alarm-clock: no audio device: ");
        ASSERT_NE(report, std::string::npos) << error;
        // The report line must end at the last character captured, so exactly one line follows the
        // prefix.
        EXPECT_EQ(error.find('\n', report), error.size() - 1) << error;
        // No second mention of the program follows, so the failure is reported once per play.
        EXPECT_EQ(error.find("zorvo-alarm-clock", report + 1), std::string::npos) << error;
    }

    // The same player must open a device once one exists, so the earlier failures leave nothing
    // that blocks a retry.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    ::testing::internal::CaptureStderr();
    player->playLooping(path.string());
    // A successful open prints no report.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("zorvo-alarm-clock"), std::string::npos);
    waitForLoops(loop, 2.5);

    const Samples out = finish();
    const auto start = findLoop(out, loop);
    ASSERT_TRUE(start);
    EXPECT_TRUE(loopsToTheEnd(out, *start, loop));
}

INSTANTIATE_TEST_SUITE_P(SdlSoundPlayer, WithoutADevice,
                         ::testing::Values(NoDeviceCase{"NoSuchDriver", "no-such-driver", "."},
                                           NoDeviceCase{"DeviceCannotOpen", "disk", "missing-directory"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST_F(SdlSoundPlayerTest, AQuietDeviceClosesAfterItsIdleTimeAndTheNextPlayOpensItAgain) {
    // The idle close runs from the event loop; a zero delay makes it due at the next pass.
    player = std::make_unique<SdlSoundPlayer>(std::chrono::milliseconds(0));
    player->playLooping("C:\\Windows\\Media\\Chord.wav");
    // Playing opens the device at once.
    ASSERT_TRUE(player->deviceOpen());
    QCoreApplication::processEvents();
    EXPECT_TRUE(player->deviceOpen()) << "a playing device stays open";
    player->stop();
    EXPECT_TRUE(player->deviceOpen()) << "the device closes later, not inside the stop";
    QCoreApplication::processEvents();
    EXPECT_FALSE(player->deviceOpen());
    // Closing the idle device also quits SDL audio.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "no audio thread is left to wake the program";

    // The disk driver starts its file afresh when the device opens again.
    player->playLooping("C:\\Windows\\Media\\Chord.wav");
    EXPECT_TRUE(player->deviceOpen());
    const Samples chime = chimeAtDeviceFormat();
    // Reopening restarts the disk driver's file, so the chime should appear from near its start.
    ASSERT_TRUE(waitForBytes(output, chime.size() * sizeof(std::int16_t) + 65536));
    EXPECT_TRUE(findLoop(finish(), chime));
}
