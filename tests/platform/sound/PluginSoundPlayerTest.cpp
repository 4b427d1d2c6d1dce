#include "platform/sound/PluginSoundPlayer.h"
#include "StderrCapture.h"

#include "platform/sound/AudioSystem.h"
#include "platform/sound/Chime.h"

#include <QCoreApplication>
#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::AudioOutput;
using platform::PluginSoundPlayer;
using Samples = std::vector<std::int16_t>;
namespace fs = std::filesystem;

// The build's sound plugin, which the player loads at its first play.
const std::string pluginPath = ALARM_SOUND_PLUGIN;

constexpr std::size_t channels = AudioOutput::Channels;
constexpr std::size_t frameBytes = channels * sizeof(std::int16_t);
// One buffer of the device: what the audio thread mixes at a time.
constexpr std::size_t bufferSamples = 4096 * channels;

// ---- WAV fixtures ----

struct WavFormat {
    std::uint16_t tag = 1; // 1 integer PCM, 3 IEEE float
    std::uint16_t bits = 16;
    std::uint16_t channels = 2;
    std::uint32_t rate = 48000;
};

// A busy, deterministic signal in [1, 24000], times `sign`; channels differ so a swap would show.
int testSignal(std::size_t frame, std::size_t channel, int sign) {
    return sign * int(1 + (frame * 7919 + channel * 3119) % 24000);
}

std::string encodePcm(const WavFormat& format, std::size_t frames, int sign) {
    std::string data;
    auto put = [&data](auto value) { data.append(reinterpret_cast<const char*>(&value), sizeof value); };
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (std::size_t channel = 0; channel < format.channels; ++channel) {
            const int value = testSignal(frame, channel, sign);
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

std::string wavFile(const WavFormat& format, const std::string& data) {
    std::string file;
    auto put32 = [&file](std::uint32_t value) { file.append(reinterpret_cast<const char*>(&value), 4); };
    auto put16 = [&file](std::uint16_t value) { file.append(reinterpret_cast<const char*>(&value), 2); };
    const std::uint16_t blockAlign = format.channels * format.bits / 8;
    file += "RIFF";
    put32(std::uint32_t(36 + data.size()));
    file += "WAVEfmt ";
    put32(16);
    put16(format.tag);
    put16(format.channels);
    put32(format.rate);
    put32(format.rate * blockAlign);
    put16(blockAlign);
    put16(format.bits);
    file += "data";
    put32(std::uint32_t(data.size()));
    return file + data;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The 16-bit stereo 48 kHz frames of a signal already in the device format.
Samples deviceSignal(std::size_t frames, int sign) {
    Samples samples;
    for (std::size_t frame = 0; frame < frames; ++frame)
        for (std::size_t channel = 0; channel < channels; ++channel)
            samples.push_back(std::int16_t(testSignal(frame, channel, sign)));
    return samples;
}

Samples chimeAtDeviceFormat() {
    Samples stereo;
    for (std::int16_t sample : platform::Chime::render(AudioOutput::SampleRate))
        stereo.insert(stereo.end(), channels, sample);
    return stereo;
}

// ---- Reading what the disk audio driver wrote ----

Samples readSamples(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Samples samples(bytes.size() / frameBytes * channels);
    // An output not written yet has no data to copy from, not even a pointer.
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

std::uintmax_t sizeOf(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// Bounded wait for the audio thread to have written at least `bytes`.
bool waitForBytes(const fs::path& path, std::uintmax_t bytes) {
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
    while (i < out.size() && near(out[i], loop[(i - start) % loop.size()], tolerance))
        ++i;
    return i;
}

// From `start` to the end, `out` is `loop` repeated without a gap, at least twice over.
::testing::AssertionResult loopsToTheEnd(const Samples& out, std::size_t start, const Samples& loop,
                                         int tolerance = 0) {
    const std::size_t end = endOfLoop(out, start, loop, tolerance);
    const std::size_t last = out.size() - out.size() % channels;
    if (end < last)
        return ::testing::AssertionFailure()
               << "sample " << end << " (" << (end - start) % loop.size() << " into the loop) is " << out[end]
               << ", expected " << loop[(end - start) % loop.size()];
    if (last - start < 2 * loop.size())
        return ::testing::AssertionFailure()
               << "only " << last - start << " samples of a " << loop.size() << "-sample loop were written";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult silent(const Samples& out, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < out.size(); ++i)
        if (out[i] != 0)
            return ::testing::AssertionFailure() << "sample " << i << " is " << out[i];
    return ::testing::AssertionSuccess();
}

// ---- The fixture: SDL's disk driver writes the real output to a file ----

class PluginSoundPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/sdl-sound-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        output = dir / "output.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        // 16 ms for a buffer of 170 ms: ten times real time keeps the tests short, and slow enough that even
        // a sanitizer build on a busy machine reads the output as fast as it grows.
        setenv("SDL_DISKAUDIODELAY", "16", 1);
    }

    void TearDown() override {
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
        ASSERT_TRUE(waitForBytes(output, loop.size() * sizeof(std::int16_t) + 65536));
        std::optional<std::size_t> start;
        for (int attempt = 0; attempt < 100 && !start; ++attempt) {
            start = findLoop(readSamples(output), loop, tolerance);
            if (!start) {
                ASSERT_TRUE(waitForBytes(output, sizeOf(output) + 65536));
            }
        }
        ASSERT_TRUE(start) << "the sound never appeared in the output";
        const double samples = double(*start) + loops * double(loop.size());
        ASSERT_TRUE(waitForBytes(output, std::uintmax_t(samples * sizeof(std::int16_t))));
    }

    // Bounded wait for the disk driver to stop writing, which it does when the device closes.
    ::testing::AssertionResult outputEnds() {
        std::uintmax_t size = sizeOf(output);
        // SDL lets two device buffers' time (about 340 ms, whatever the disk driver's delay) pass before
        // it closes the device, with nothing written meanwhile; only a longer quiet means it closed.
        for (int quiet = 0, attempt = 0; quiet < 50; ++attempt) {
            if (attempt > 1000)
                return ::testing::AssertionFailure()
                       << "the output goes on growing: the device did not close";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::uintmax_t now = sizeOf(output);
            quiet = now == size ? quiet + 1 : 0;
            size = now;
        }
        return ::testing::AssertionSuccess();
    }

    // Ends the player, which closes the output file, and returns everything it wrote.
    Samples finish() {
        player.reset();
        return readSamples(output);
    }

    std::optional<std::string> savedDriver = std::getenv("SDL_AUDIODRIVER")
                                                 ? std::optional<std::string>(std::getenv("SDL_AUDIODRIVER"))
                                                 : std::nullopt;
    fs::path dir;
    fs::path output;
    std::unique_ptr<PluginSoundPlayer> player = std::make_unique<PluginSoundPlayer>(pluginPath);
};

// 4801 frames share no factor with the device's 8192-frame buffer, so no buffer boundary falls on the
// loop's end by chance: a restart always shows as a jump.
constexpr std::size_t loopFrames = 4801;

TEST_F(PluginSoundPlayerTest, LoopsAWavFileInTheDeviceFormatSampleForSample) {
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

std::ostream& operator<<(std::ostream& out, const SameRateCase& param) {
    return out << param.name;
}

class SameRateFormats : public PluginSoundPlayerTest, public ::testing::WithParamInterface<SameRateCase> {};

// Without resampling every format maps straight onto 16-bit stereo: a mono sample goes to both channels,
// wider samples lose their low bits. SDL's conversion passes through floating point, hence a small tolerance.
TEST_P(SameRateFormats, PlayConvertedToTheDeviceFormat) {
    const WavFormat format = GetParam().format;
    Samples loop;
    for (std::size_t frame = 0; frame < loopFrames; ++frame) {
        for (std::size_t channel = 0; channel < channels; ++channel) {
            const int value = testSignal(frame, format.channels == 1 ? 0 : channel, 1);
            loop.push_back(std::int16_t(format.bits == 8 ? value / 256 * 256 : value));
        }
    }
    constexpr int tolerance = 2;
    player->playLooping(fixture("same-rate.wav", wavFile(format, encodePcm(format, loopFrames, 1))));
    waitForLoops(loop, 3.5, tolerance);

    const Samples out = finish();
    const auto start = findLoop(out, loop, tolerance);
    ASSERT_TRUE(start);
    EXPECT_TRUE(silent(out, 0, *start));
    EXPECT_TRUE(loopsToTheEnd(out, *start, loop, tolerance));
}

INSTANTIATE_TEST_SUITE_P(PluginSoundPlayer, SameRateFormats,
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

class ResampledFormats : public PluginSoundPlayerTest, public ::testing::WithParamInterface<ResampledCase> {};

// A resampled clip is compared with SDL's own conversion of the same samples; what matters here is that
// the whole clip plays, its end included, and loops without a gap.
TEST_P(ResampledFormats, PlayWholeAfterResampling) {
    const ResampledCase& param = GetParam();
    const std::string pcm = encodePcm(param.format, param.frames, 1);

    const SDL_AudioFormat sdlFormat = param.format.tag == 3    ? AUDIO_F32LSB
                                      : param.format.bits == 8 ? AUDIO_U8
                                                               : AUDIO_S16LSB;
    SDL_AudioCVT cvt;
    ASSERT_GE(SDL_BuildAudioCVT(&cvt, sdlFormat, Uint8(param.format.channels), int(param.format.rate),
                                AUDIO_S16SYS, Uint8(channels), AudioOutput::SampleRate),
              0);
    std::vector<Uint8> buffer(pcm.size() * std::size_t(cvt.len_mult));
    std::memcpy(buffer.data(), pcm.data(), pcm.size());
    cvt.buf = buffer.data();
    cvt.len = int(pcm.size());
    ASSERT_EQ(SDL_ConvertAudio(&cvt), 0);
    Samples loop(std::size_t(cvt.len_cvt) / frameBytes * channels);
    std::memcpy(loop.data(), buffer.data(), loop.size() * sizeof(std::int16_t));
    const double wholeFrames = double(param.frames) * AudioOutput::SampleRate / param.format.rate;
    ASSERT_NEAR(double(loop.size() / channels), wholeFrames, 1.0) << "the reference itself lost its end";

    player->playLooping(fixture("resampled.wav", wavFile(param.format, pcm)));
    waitForLoops(loop, 3.5);

    const Samples out = finish();
    const auto start = findLoop(out, loop);
    ASSERT_TRUE(start);
    EXPECT_TRUE(silent(out, 0, *start));
    EXPECT_TRUE(loopsToTheEnd(out, *start, loop));
}

INSTANTIATE_TEST_SUITE_P(PluginSoundPlayer, ResampledFormats,
                         ::testing::Values(ResampledCase{"Signed16BitMono8k", {1, 16, 1, 8000}, 801},
                                           ResampledCase{"Unsigned8BitMono11k", {1, 8, 1, 11025}, 1103},
                                           ResampledCase{"Float32BitStereo44k", {3, 32, 2, 44100}, 4411}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadNameCase {
    const char* name;
    // Returns the sound name to play, creating whatever file it needs in `dir`.
    std::string (*make)(const fs::path& dir);
};

std::ostream& operator<<(std::ostream& out, const BadNameCase& param) {
    return out << param.name;
}

std::string truncatedWav(const fs::path& dir) {
    const WavFormat format;
    const std::string whole = wavFile(format, encodePcm(format, 2400, 1));
    writeFile(dir / "truncated.wav", whole.substr(0, whole.size() / 2));
    return dir / "truncated.wav";
}

std::string corruptWav(const fs::path& dir) {
    std::string bytes = wavFile(WavFormat{}, encodePcm(WavFormat{}, 2400, 1));
    bytes[20] = char(0x34); // an unknown encoding in the format chunk
    bytes[21] = char(0x12);
    writeFile(dir / "corrupt.wav", bytes);
    return dir / "corrupt.wav";
}

std::string emptyWav(const fs::path& dir) {
    writeFile(dir / "empty.wav", wavFile(WavFormat{}, ""));
    return dir / "empty.wav";
}

// Eight frames at 637,824 Hz are less than one frame at 48 kHz: the conversion gives no sound at all.
std::string fewFramesAtAVeryHighRate(const fs::path& dir) {
    const WavFormat format{1, 24, 3, 637824};
    writeFile(dir / "few-frames.wav", wavFile(format, std::string(8 * 9, '\x40')));
    return dir / "few-frames.wav";
}

std::string textFile(const fs::path& dir) {
    writeFile(dir / "notes.wav", "This is not a sound.\n");
    return dir / "notes.wav";
}

class BadNames : public PluginSoundPlayerTest, public ::testing::WithParamInterface<BadNameCase> {};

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

INSTANTIATE_TEST_SUITE_P(
    PluginSoundPlayer, BadNames,
    ::testing::Values(
        BadNameCase{"WindowsDefault",
                    [](const fs::path&) { return std::string("C:\\Windows\\Media\\Chord.wav"); }},
        BadNameCase{"Missing", [](const fs::path& dir) { return (dir / "missing.wav").string(); }},
        BadNameCase{"Empty", [](const fs::path&) { return std::string(); }},
        BadNameCase{"Directory", [](const fs::path& dir) { return dir.string(); }},
        BadNameCase{"TextFile", textFile}, BadNameCase{"TruncatedWav", truncatedWav},
        BadNameCase{"CorruptWav", corruptWav}, BadNameCase{"WavWithoutSamples", emptyWav},
        BadNameCase{"FewFramesAtAVeryHighRate", fewFramesAtAVeryHighRate}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop silences the output from the next buffer the audio thread mixes, and closes the device, which ends
// the output.
TEST_F(PluginSoundPlayerTest, StopSilencesTheSoundAtOnceWhateverNameItCarries) {
    const WavFormat format;
    const Samples loop = deviceSignal(loopFrames, 1);
    player->playLooping(fixture("first.wav", wavFile(format, encodePcm(format, loopFrames, 1))));
    waitForLoops(loop, 2.0);
    player->stop();
    const std::uintmax_t stoppedAt = sizeOf(output);
    ASSERT_TRUE(outputEnds());

    const Samples out = readSamples(output);
    const auto start = findLoop(out, loop);
    ASSERT_TRUE(start);
    EXPECT_TRUE(silent(out, stoppedAt / sizeof(std::int16_t) + bufferSamples, out.size()));
}

struct ReplaceCase {
    const char* name;
    int secondSign; // 1 plays the first file again, -1 a different one
    std::size_t secondFrames;
};

std::ostream& operator<<(std::ostream& out, const ReplaceCase& param) {
    return out << param.name;
}

class Replacing : public PluginSoundPlayerTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(Replacing, ANewPlayStartsTheNewSoundFromItsBeginningWithoutAGap) {
    const WavFormat format;
    const Samples first = deviceSignal(loopFrames, 1);
    const Samples second = deviceSignal(GetParam().secondFrames, GetParam().secondSign);
    const fs::path firstPath = fixture("first.wav", wavFile(format, encodePcm(format, loopFrames, 1)));
    const fs::path secondPath =
        GetParam().secondSign == 1
            ? firstPath
            : fixture("second.wav", wavFile(format, encodePcm(format, GetParam().secondFrames, -1)));

    player->playLooping(firstPath);
    waitForLoops(first, 1.5);
    player->playLooping(secondPath);
    // The switch is the first sample that does not go on with the first sound's loop. A busy machine can
    // take a while to make it, so the wait is for the switch itself and then for the new sound to loop.
    std::size_t seenSwitch = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const Samples out = readSamples(output);
        const auto start = findLoop(out, first);
        ASSERT_TRUE(start);
        seenSwitch = endOfLoop(out, *start, first);
        if (seenSwitch < out.size())
            break;
        ASSERT_TRUE(waitForBytes(output, sizeOf(output) + 65536));
    }
    ASSERT_TRUE(waitForBytes(output, (seenSwitch + 3 * second.size()) * sizeof(std::int16_t) + 65536));

    const Samples out = finish();
    const auto start = findLoop(out, first);
    ASSERT_TRUE(start);
    const std::size_t switched = endOfLoop(out, *start, first);
    EXPECT_GT(switched, *start + first.size()) << "the first sound was cut before it had played once";
    EXPECT_TRUE(loopsToTheEnd(out, switched, second));
}

INSTANTIATE_TEST_SUITE_P(PluginSoundPlayer, Replacing,
                         ::testing::Values(ReplaceCase{"SameFileAgain", 1, loopFrames},
                                           ReplaceCase{"AnotherFile", -1, 3203}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Waiting on the worker from outside ----

// Bounded wait for `condition`, looking every 5 ms.
template <typename Condition> bool eventually(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Only the program's own lines on standard error: SDL's disk driver announces itself too.
std::size_t programLines(const testing_support::StderrCapture& errors) {
    std::istringstream all(errors.text());
    std::size_t count = 0;
    for (std::string line; std::getline(all, line);)
        count += line.starts_with("zorvo-alarm-clock: ");
    return count;
}

bool sdlAudioStarted() {
    return SDL_WasInit(SDL_INIT_AUDIO) != 0;
}

TEST_F(PluginSoundPlayerTest, StartsSdlAudioOnlyAtTheFirstPlayAndQuitsItAtTheEnd) {
    player->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(sdlAudioStarted());
    EXPECT_EQ(sizeOf(output), 0u);

    player->playLooping("C:\\Windows\\Media\\Chord.wav");
    EXPECT_TRUE(eventually(sdlAudioStarted, std::chrono::seconds(5)));
    player.reset();
    EXPECT_FALSE(sdlAudioStarted());
}

TEST_F(PluginSoundPlayerTest, AQuietDeviceClosesAfterItsIdleTimeAndTheNextPlayOpensItAgain) {
    player = std::make_unique<PluginSoundPlayer>(
        pluginPath, PluginSoundPlayer::Timing{.idleClose = std::chrono::milliseconds(200)});
    const Samples chime = chimeAtDeviceFormat();
    player->playLooping("C:\\Windows\\Media\\Chord.wav");
    // Longer than the idle time: a playing device stays open.
    waitForLoops(chime, 2.2);
    EXPECT_TRUE(loopsToTheEnd(readSamples(output), *findLoop(readSamples(output), chime), chime));
    EXPECT_TRUE(sdlAudioStarted());

    player->stop();
    EXPECT_TRUE(eventually([] { return !sdlAudioStarted(); }, std::chrono::seconds(5)))
        << "no audio thread is left to wake the program";

    // The disk driver starts its file afresh when the device opens again.
    fs::remove(output);
    player->playLooping("C:\\Windows\\Media\\Chord.wav");
    waitForLoops(chime, 1.2);
    EXPECT_TRUE(findLoop(finish(), chime));
}

struct NoDeviceCase {
    const char* name;
    const char* driver;
    const char* outputDirectory; // under the test's directory; missing, so the disk driver cannot open
};

std::ostream& operator<<(std::ostream& out, const NoDeviceCase& param) {
    return out << param.name;
}

class WithoutADevice : public PluginSoundPlayerTest, public ::testing::WithParamInterface<NoDeviceCase> {};

// While it rings without a device, the player says so once and keeps trying: the sound starts when a device
// can be opened, without another play.
TEST_P(WithoutADevice, APlayReportsOneLineAndKeepsTryingUntilTheDeviceWorks) {
    player = std::make_unique<PluginSoundPlayer>(
        pluginPath, PluginSoundPlayer::Timing{.retry = std::chrono::milliseconds(50)});
    const WavFormat format;
    const Samples loop = deviceSignal(loopFrames, 1);
    const fs::path path = fixture("sound.wav", wavFile(format, encodePcm(format, loopFrames, 1)));
    const fs::path missing = dir / "missing-directory";
    const std::string unwritable = (dir / GetParam().outputDirectory / "output.raw").string();
    setenv("SDL_AUDIODRIVER", GetParam().driver, 1);
    setenv("SDL_DISKAUDIOFILE", unwritable.c_str(), 1);

    {
        testing_support::StderrCapture errors;
        for (const std::string& name : {std::string(), path.string()}) {
            const std::size_t before = programLines(errors);
            player->playLooping(name);
            ASSERT_TRUE(eventually([&] { return programLines(errors) > before; }, std::chrono::seconds(5)));
            // Many attempts later, still one line for this play.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(programLines(errors), before + 1) << errors.text();
            EXPECT_NE(errors.text().find("zorvo-alarm-clock: no audio device: "), std::string::npos);
        }
    }

    // The sound plays once the device works.
    fs::create_directory(missing);
    setenv("SDL_DISKAUDIOFILE", (missing / "output.raw").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    output = missing / "output.raw";
    waitForLoops(loop, 2.5);

    const Samples out = finish();
    const auto start = findLoop(out, loop);
    ASSERT_TRUE(start);
    EXPECT_TRUE(loopsToTheEnd(out, *start, loop));
}

INSTANTIATE_TEST_SUITE_P(PluginSoundPlayer, WithoutADevice,
                         ::testing::Values(NoDeviceCase{"NoSuchDriver", "no-such-driver", "."},
                                           NoDeviceCase{"DeviceCannotOpen", "disk", "missing-directory"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Without its plugin ----

struct NoPluginCase {
    const char* name;
    // Returns the plugin path to give the player, creating whatever file it needs in `dir`.
    std::string (*make)(const fs::path& dir);
    const char* reason; // part of what the line on standard error says after the path
};

std::ostream& operator<<(std::ostream& out, const NoPluginCase& param) {
    return out << param.name;
}

class WithoutThePlugin : public PluginSoundPlayerTest, public ::testing::WithParamInterface<NoPluginCase> {};

// The ring goes on without sound: the worker says once why the plugin would not load, and every later play
// and stop returns at once and adds nothing.
TEST_P(WithoutThePlugin, APlaySaysWhyInOneLineAndNothingElseFails) {
    const std::string path = GetParam().make(dir);
    player = std::make_unique<PluginSoundPlayer>(path);
    testing_support::StderrCapture errors;
    player->playLooping("C:\\Windows\\Media\\Chord.wav");
    ASSERT_TRUE(eventually([&] { return programLines(errors) == 1; }, std::chrono::seconds(5)))
        << errors.text();
    const std::string text = errors.text();
    EXPECT_NE(text.find("zorvo-alarm-clock: "), std::string::npos) << text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find(GetParam().reason), std::string::npos) << text;

    player->stop();
    player->playLooping(fixture("sound.wav", wavFile(WavFormat{}, encodePcm(WavFormat{}, loopFrames, 1))));
    player->playLooping("");
    // Whatever the worker would do with these, it has had the time to do it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    player.reset();
    EXPECT_EQ(programLines(errors), 1u) << errors.text();
    EXPECT_EQ(sizeOf(output), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    PluginSoundPlayer, WithoutThePlugin,
    ::testing::Values(
        NoPluginCase{"Missing", [](const fs::path& dir) { return (dir / "missing-sdl-audio.so").string(); },
                     "No such file or directory"},
        NoPluginCase{"NotALibrary",
                     [](const fs::path& dir) {
                         writeFile(dir / "text.so", std::string(4096, 'x'));
                         return (dir / "text.so").string();
                     },
                     "invalid ELF header"},
        NoPluginCase{"WithoutTheEntryPoint",
                     [](const fs::path&) { return std::string(ALARM_NOT_A_SOUND_PLUGIN); },
                     "zorvo_alarm_clock_audio_system"},
        NoPluginCase{"FromAnotherVersion",
                     [](const fs::path&) { return std::string(ALARM_STALE_SOUND_PLUGIN); },
                     "another version"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Files that are slow, stalled or too large ----

// A FIFO stands for a file on a stalled network mount: whoever opens it waits until the test writes.
class FifoSource {
  public:
    explicit FifoSource(const fs::path& path) : m_path(path) { mkfifo(path.c_str(), 0600); }
    // Writes `bytes` once a reader has it open, after `delay`.
    void writeAfter(std::chrono::milliseconds delay, std::string bytes) {
        m_writer = std::thread([this, delay, bytes = std::move(bytes)] {
            std::this_thread::sleep_for(delay);
            const int fd = openForWriting();
            if (fd < 0)
                return;
            for (std::size_t done = 0; done < bytes.size();) {
                const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
                if (wrote <= 0)
                    break;
                done += std::size_t(wrote);
            }
            close(fd);
        });
    }
    // Lets a reader that still waits go on to the end of the file.
    ~FifoSource() {
        if (m_writer.joinable())
            m_writer.join();
        else if (const int fd = openForWriting(); fd >= 0)
            close(fd);
        fs::remove(m_path);
    }

  private:
    // Waits, boundedly, for the reader to open its end.
    int openForWriting() {
        int fd = -1;
        eventually([&] { return (fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
                   std::chrono::seconds(5));
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    fs::path m_path;
    std::thread m_writer;
};

TEST_F(PluginSoundPlayerTest, AFileThatNeverArrivesPlaysTheChimeAndStopWorksAtOnce) {
    const Samples chime = chimeAtDeviceFormat();
    FifoSource stalled(dir / "stalled.wav");
    testing_support::StderrCapture errors;
    player->playLooping((dir / "stalled.wav").string());
    waitForLoops(chime, 2.2);
    EXPECT_TRUE(eventually([&] { return programLines(errors) == 1; }, std::chrono::seconds(5)));
    EXPECT_NE(errors.text().find("not ready within a second"), std::string::npos) << errors.text();

    player->stop();
    const std::uintmax_t stoppedAt = sizeOf(output);
    ASSERT_TRUE(outputEnds());
    const Samples out = readSamples(output);
    const auto start = findLoop(out, chime);
    ASSERT_TRUE(start);
    EXPECT_GT(endOfLoop(out, *start, chime), *start + 2 * chime.size());
    EXPECT_TRUE(silent(out, stoppedAt / sizeof(std::int16_t) + bufferSamples, out.size()));
}

struct SlowFileCase {
    const char* name;
    std::chrono::milliseconds delay; // before the file's bytes arrive
    bool filePlays;                  // else the chime plays on
};

std::ostream& operator<<(std::ostream& out, const SlowFileCase& param) {
    return out << param.name;
}

class SlowFiles : public PluginSoundPlayerTest, public ::testing::WithParamInterface<SlowFileCase> {};

TEST_P(SlowFiles, TheChimePlaysUntilTheFileIsReadyOrInsteadOfIt) {
    const WavFormat format;
    const Samples loop = deviceSignal(loopFrames, 1);
    const Samples chime = chimeAtDeviceFormat();
    FifoSource slow(dir / "slow.wav");
    slow.writeAfter(GetParam().delay, wavFile(format, encodePcm(format, loopFrames, 1)));
    testing_support::StderrCapture errors;
    player->playLooping((dir / "slow.wav").string());

    // The chime's beginning comes first, whatever follows.
    const Samples chimeStart(chime.begin(), chime.begin() + 4800 * channels);
    ASSERT_TRUE(waitForBytes(output, 512 * 1024));
    ASSERT_TRUE(findLoop(readSamples(output), chimeStart)) << "the chime did not fill in";
    const Samples& expected = GetParam().filePlays ? loop : chime;
    if (!GetParam().filePlays) {
        // The limit passes, and then the file arrives: the chime plays on regardless.
        ASSERT_TRUE(eventually([&] { return programLines(errors) == 1; }, std::chrono::seconds(5)))
            << errors.text();
        std::this_thread::sleep_for(GetParam().delay - std::chrono::milliseconds(900));
        ASSERT_TRUE(waitForBytes(output, sizeOf(output) + 3 * chime.size() * sizeof(std::int16_t)));
    }
    waitForLoops(expected, 2.5);

    const Samples out = finish();
    const auto start = findLoop(out, expected);
    ASSERT_TRUE(start);
    EXPECT_TRUE(loopsToTheEnd(out, *start, expected));
    EXPECT_EQ(programLines(errors), GetParam().filePlays ? 0u : 1u) << errors.text();
}

INSTANTIATE_TEST_SUITE_P(
    PluginSoundPlayer, SlowFiles,
    ::testing::Values(SlowFileCase{"ReadyWithinASecond", std::chrono::milliseconds(300), true},
                      SlowFileCase{"ReadyTooLate", std::chrono::milliseconds(1600), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct LargeFileCase {
    const char* name;
    WavFormat format;
    std::uint32_t dataBytes;   // what the header claims
    std::uint32_t storedBytes; // what the file holds; the rest of the claim is missing
    bool plays;                // else the chime plays, with one line on standard error
};

std::ostream& operator<<(std::ostream& out, const LargeFileCase& param) {
    return out << param.name;
}

class LargeFiles : public PluginSoundPlayerTest, public ::testing::WithParamInterface<LargeFileCase> {};

// 64 MB is 67108864 bytes of 16-bit stereo at 48 kHz. An 8 kHz 8-bit mono byte becomes 24 such bytes, so
// 2796202 bytes of it stay within the limit and one more passes it.
TEST_P(LargeFiles, ASoundThatWouldPass64MBOnceConvertedPlaysTheChime) {
    // Converting 64 MB in a sanitizer build takes a while; the time limit is not what is tested here.
    player = std::make_unique<PluginSoundPlayer>(
        pluginPath, PluginSoundPlayer::Timing{.fileLimit = std::chrono::seconds(60)});
    const LargeFileCase& param = GetParam();
    std::string header = wavFile(param.format, "");
    std::memcpy(header.data() + 40, &param.dataBytes, 4);
    const std::uint32_t riffSize = 36 + param.dataBytes;
    std::memcpy(header.data() + 4, &riffSize, 4);
    // A steady level that no chime sample keeps for long.
    const std::uint8_t level = 200;
    const fs::path path = fixture("large.wav", header + std::string(param.storedBytes, char(level)));

    testing_support::StderrCapture errors;
    player->playLooping(path.string());
    if (param.plays) {
        // The resampler leaves a ripple of a few dozen steps on a steady level.
        const int expected = (level - 128) * 256;
        auto steadyAtTheEnd = [&] {
            const Samples out = readSamples(output);
            return out.size() > 48000 * channels &&
                   std::all_of(out.end() - 48000 * channels, out.end(),
                               [&](std::int16_t sample) { return near(sample, expected, 64); });
        };
        EXPECT_TRUE(eventually(steadyAtTheEnd, std::chrono::seconds(60)));
        EXPECT_EQ(programLines(errors), 0u) << errors.text();
    } else {
        const Samples chime = chimeAtDeviceFormat();
        waitForLoops(chime, 2.2);
        const Samples out = finish();
        const auto start = findLoop(out, chime);
        ASSERT_TRUE(start);
        EXPECT_TRUE(silent(out, 0, *start));
        EXPECT_TRUE(loopsToTheEnd(out, *start, chime));
        EXPECT_EQ(programLines(errors), 1u) << errors.text();
        EXPECT_NE(errors.text().find("64 MB"), std::string::npos) << errors.text();
        EXPECT_NE(errors.text().find(path.string()), std::string::npos) << errors.text();
    }
}

INSTANTIATE_TEST_SUITE_P(
    PluginSoundPlayer, LargeFiles,
    ::testing::Values(
        LargeFileCase{"JustWithinTheLimit", {1, 8, 1, 8000}, 2796202, 2796202, true},
        LargeFileCase{"JustPastTheLimit", {1, 8, 1, 8000}, 2796203, 2796203, false},
        LargeFileCase{"AHeaderClaimingMoreThanTheFileHolds", {1, 16, 2, 48000}, 200'000'000, 4096, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct FileVersionCase {
    const char* name;
    bool sameSize;
    bool sameTime;
    bool reused; // the sound converted at the first play plays again
};

std::ostream& operator<<(std::ostream& out, const FileVersionCase& param) {
    return out << param.name;
}

class FileVersions : public PluginSoundPlayerTest, public ::testing::WithParamInterface<FileVersionCase> {};

// A later play reuses the converted sound only when the file's path, size and modification time are
// unchanged; the test changes the bytes behind the player's back to tell which sound it played.
TEST_P(FileVersions, ALaterPlayReusesTheSoundOfAnUnchangedFile) {
    const WavFormat format;
    const fs::path path = fixture("alarm.wav", wavFile(format, encodePcm(format, loopFrames, 1)));
    const Samples first = deviceSignal(loopFrames, 1);
    player->playLooping(path.string());
    waitForLoops(first, 1.5);
    player->stop();
    ASSERT_TRUE(outputEnds());

    struct stat before = {};
    stat(path.c_str(), &before);
    const std::size_t frames = GetParam().sameSize ? loopFrames : 3203;
    writeFile(path, wavFile(format, encodePcm(format, frames, -1)));
    if (GetParam().sameTime) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    // The device opens afresh, and the disk driver starts a new file.
    fs::remove(output);
    const Samples second = GetParam().reused ? first : deviceSignal(frames, -1);
    player->playLooping(path.string());
    waitForLoops(second, 2.5);

    const Samples out = finish();
    const auto start = findLoop(out, second);
    ASSERT_TRUE(start);
    EXPECT_TRUE(silent(out, 0, *start)) << "the sound did not start from its beginning";
    EXPECT_TRUE(loopsToTheEnd(out, *start, second));
}

INSTANTIATE_TEST_SUITE_P(PluginSoundPlayer, FileVersions,
                         ::testing::Values(FileVersionCase{"Unchanged", true, true, true},
                                           FileVersionCase{"NewTime", true, false, false},
                                           FileVersionCase{"NewSize", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A device that hangs or goes away ----

// Reads what the disk driver writes into a FIFO, standing in for an audio server that the test can stall,
// kill and start again.
class FifoServer {
  public:
    explicit FifoServer(const fs::path& path) : m_path(path) { mkfifo(path.c_str(), 0600); }
    ~FifoServer() { kill(); }

    void start() {
        m_running = true;
        m_ended = false;
        m_reader = std::thread([this] {
            // Not blocking, so that a writer that never comes cannot hold up the test.
            const int fd = m_fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            std::string bytes;
            bool writerSeen = false;
            while (m_running) {
                pollfd ready{fd, POLLIN, 0};
                poll(&ready, 1, 20);
                char buffer[8192];
                const ssize_t got = read(fd, buffer, sizeof buffer);
                if (got > 0) {
                    writerSeen = true;
                    bytes.append(buffer, std::size_t(got));
                    std::lock_guard lock(m_mutex);
                    const std::size_t whole = bytes.size() / 2 * 2;
                    const std::size_t at = m_received.size();
                    m_received.resize(at + whole / 2);
                    std::memcpy(m_received.data() + at, bytes.data(), whole);
                    bytes.erase(0, whole);
                } else if (got == 0) {
                    // The writer closed, or none has opened yet: a FIFO reads as ended until one does.
                    // Like a server, the reader waits for the next.
                    m_ended = m_ended || writerSeen;
                    writerSeen = false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            close(fd);
        });
    }
    // A writer closed its end.
    bool ended() const { return m_ended; }
    int fd() const { return m_fd; }
    // Closes the reading end: the writer's next write fails.
    void kill() {
        m_running = false;
        if (m_reader.joinable())
            m_reader.join();
    }
    Samples received() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_received.clear();
    }

  private:
    fs::path m_path;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_fd{-1};
    std::thread m_reader;
    std::mutex m_mutex;
    Samples m_received;
};

bool hasChime(const Samples& received) {
    static const Samples chime = chimeAtDeviceFormat();
    static const Samples chimeStart(chime.begin(), chime.begin() + 4800 * channels);
    return findLoop(received, chimeStart).has_value();
}

TEST_F(PluginSoundPlayerTest, ADeviceThatHangsWhileOpeningHoldsUpNobodyAndPlaysWhenItAnswers) {
    std::signal(SIGPIPE, SIG_IGN);
    FifoServer server(dir / "server");
    setenv("SDL_DISKAUDIOFILE", (dir / "server").c_str(), 1);

    // Opening the device waits for a reader that is not there; the calls still return at once, and the
    // test would hang here if they did not.
    player->playLooping("C:\\Windows\\Media\\Chord.wav");
    player->stop();
    player->playLooping("C:\\Windows\\Media\\Chord.wav");

    server.start();
    EXPECT_TRUE(eventually([&] { return hasChime(server.received()); }, std::chrono::seconds(5)));
    const std::size_t stoppedAt = server.received().size();
    player->stop();
    // The stop closes the device, which ends the stream.
    EXPECT_TRUE(eventually([&] { return server.ended(); }, std::chrono::seconds(5)));
    // Besides the buffer being mixed, the pipe may hold what was written before the stop and not yet read.
    const std::size_t pipeSamples = std::size_t(fcntl(server.fd(), F_GETPIPE_SZ)) / sizeof(std::int16_t);
    const Samples received = server.received();
    EXPECT_TRUE(silent(received, stoppedAt + pipeSamples + bufferSamples, received.size()));
}

TEST_F(PluginSoundPlayerTest, WhenTheDeviceGoesAwayMidRingTheSoundComesBackWhenItReturns) {
    std::signal(SIGPIPE, SIG_IGN);
    // Only SDL's word that the device stopped can bring the sound back in time: the player's own looks
    // come too seldom.
    player = std::make_unique<PluginSoundPlayer>(
        pluginPath, PluginSoundPlayer::Timing{.retry = std::chrono::milliseconds(100),
                                              .checkDevice = std::chrono::seconds(30)});
    FifoServer server(dir / "server");
    setenv("SDL_DISKAUDIOFILE", (dir / "server").c_str(), 1);
    server.start();
    player->playLooping("C:\\Windows\\Media\\Chord.wav");
    ASSERT_TRUE(eventually([&] { return hasChime(server.received()); }, std::chrono::seconds(5)));

    for (int restart = 0; restart < 2; ++restart) {
        server.kill();
        server.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        server.start();
        EXPECT_TRUE(eventually([&] { return hasChime(server.received()); }, std::chrono::seconds(2)))
            << "no sound within 2 s after the device came back (restart " << restart << ")";
    }
    player.reset();
}

} // namespace

// ---- A device that stops asking for sound without a word ----

// An audio system of the test's own, for the worker's rules about a device that goes quiet. Its devices are
// numbered from 1 as they open; one the test has not stalled asks for sound between any two looks of the
// worker, a stalled one never again, as a stream whose audio server went away without the audio system
// saying so. While `heldAfter` is above 0, each asks for that many buffers at once and then not again for
// `slowLooks` looks, as a new stream that PulseAudio's null sink holds until it next wakes (SDL 2.26 fills
// one buffer before the hold, SDL 2.32 two). While `available` is false no device opens, as while the server
// is away.
class QuietingAudio final : public platform::AudioSystem {
  public:
    std::atomic<bool> available{true};
    std::atomic<int> opens{0};           // devices opened
    std::atomic<int> failedOpens{0};     // attempts refused while not available
    std::atomic<int> stalled{0};         // this device has stopped asking, or never asks (0: none)
    std::atomic<int> heldAfter{0};       // every device asks for this many buffers, then is held a while
    std::atomic<int> stuck{0};           // this device asks for its first buffer and never again (0: none)
    std::atomic<int> pausedLooks{0};     // the present device does not ask for this many more looks
    std::atomic<bool> serverHolds{true}; // what the output says of the server's new streams
    static constexpr int slowLooks = 10;
    std::atomic<int> looks{0}; // the worker's looks at the present device's requests
    std::atomic<bool> open{false};

    void stall(int device) { stalled = device; }

    std::unique_ptr<platform::AudioOutput> makeOutput(const std::atomic<std::uint64_t>&,
                                                      std::function<void()>, const platform::OutputSettings&,
                                                      Say) override {
        return std::make_unique<Output>(*this);
    }
    Decoded decode(const std::string&, std::uint64_t) override { return {}; }
    void releaseThreadState() override {}

  private:
    class Output final : public platform::AudioOutput {
      public:
        explicit Output(QuietingAudio& audio) : m_audio(audio) {}
        bool start() override { return m_started = true; }
        bool open(std::shared_ptr<const platform::DeviceSamples>, std::uint64_t, TimePoint) override {
            if (!m_audio.available) {
                ++m_audio.failedOpens;
                m_error = "the audio server is away";
                m_started = false;
                return false;
            }
            m_device = ++m_audio.opens;
            m_audio.looks = 0;
            m_audio.open = true;
            return true;
        }
        void closeDevice() override {
            m_device = 0;
            m_audio.open = false;
        }
        void close() override {
            closeDevice();
            m_started = false;
        }
        bool isOpen() const override { return m_device != 0; }
        bool isStarted() const override { return m_started; }
        bool lost() const override { return false; }
        bool serverMayHoldStreams() const override { return m_audio.serverHolds; }
        std::uint64_t callbacks() const override {
            const int look = ++m_audio.looks;
            const bool holding = m_audio.heldAfter > 0 && look > 2 && look <= 2 + slowLooks;
            const bool stuck = m_device == m_audio.stuck && look > 2;
            const bool paused = m_audio.pausedLooks > 0 && m_audio.pausedLooks-- > 0;
            if (m_device != 0 && m_device != m_audio.stalled && !holding && !stuck && !paused)
                m_requests += look == 2 && m_audio.heldAfter > 0 ? m_audio.heldAfter.load() : 1;
            return m_requests;
        }
        const std::string& error() const override { return m_error; }
        void play(std::shared_ptr<const platform::DeviceSamples>, std::uint64_t, TimePoint) override {}
        void playEnded() override {}

      private:
        QuietingAudio& m_audio;
        bool m_started = false;
        int m_device = 0;
        mutable std::uint64_t m_requests = 0;
        std::string m_error;
    };
};

struct QuietDeviceCase {
    const char* name;
    bool quietFromTheStart; // the first device never asks
    bool stallMidRing;      // the first device stops asking once it has been seen asking (for good, or
                            // for `slowLooks` looks where the server may hold streams)
    bool serverAwayAWhile;  // no device opens for a while after the stall
    int heldAfter;          // every device asks for this many buffers at once, then not for a while
    bool stuckAtFirst;      // the first device asks for its first buffer, then never again
    bool serverHolds;       // the output says that its server may hold new streams
    int opens;              // devices opened in all
};

std::ostream& operator<<(std::ostream& out, const QuietDeviceCase& param) {
    return out << param.name;
}

class QuietDevices : public PluginSoundPlayerTest, public ::testing::WithParamInterface<QuietDeviceCase> {};

// An open device that plays and stops asking for sound is closed and opened again, as one that SDL says it
// lost; one that keeps asking is left alone however long it plays, and so is one that its server holds a
// while mid-ring, where the server may hold streams. One that the server holds after its
// first buffers, however many, is not opened again: it plays once the server starts it. One that never
// starts is given up after a longer wait where the server may hold new streams, else as one that stopped.
// The worker looks every 10 ms here and allows 50 ms of quiet (500 ms where the server may hold streams),
// so "long" is counted in the worker's looks, never in time.
TEST_P(QuietDevices, AreOpenedAgainWhileOnesThatAskAreLeftAlone) {
    const QuietDeviceCase& param = GetParam();
    QuietingAudio audio;
    if (param.quietFromTheStart)
        audio.stall(1);
    audio.heldAfter = param.heldAfter;
    if (param.stuckAtFirst)
        audio.stuck = 1;
    audio.serverHolds = param.serverHolds;
    const PluginSoundPlayer::Timing timing{.retry = std::chrono::milliseconds(20),
                                           .checkDevice = std::chrono::milliseconds(10),
                                           .silentDevice = std::chrono::milliseconds(50),
                                           .heldStream = std::chrono::milliseconds(500)};
    player = std::make_unique<PluginSoundPlayer>(audio, timing);
    // The worker plays through `audio`: however the test ends, the player ends first.
    struct EndPlayer {
        std::unique_ptr<PluginSoundPlayer>& player;
        ~EndPlayer() { player.reset(); }
    } endPlayer{player};
    testing_support::StderrCapture errors;
    const auto enoughLooks = [&] { return audio.looks >= 2 + QuietingAudio::slowLooks + 20; };

    player->playLooping("");
    ASSERT_TRUE(eventually([&] { return audio.opens >= 1; }, std::chrono::seconds(5)));
    if (param.stallMidRing) {
        ASSERT_TRUE(eventually(enoughLooks, std::chrono::seconds(5)));
        EXPECT_EQ(audio.opens, 1) << "a device that asks for sound was opened again";
        if (param.serverAwayAWhile)
            audio.available = false;
        if (param.serverHolds && !param.serverAwayAWhile) {
            audio.pausedLooks = QuietingAudio::slowLooks;
            ASSERT_TRUE(eventually([&] { return audio.pausedLooks <= 0; }, std::chrono::seconds(5)));
            audio.looks = 0;
        } else {
            audio.stall(1);
        }
    }
    if (param.serverAwayAWhile) {
        ASSERT_TRUE(eventually([&] { return audio.failedOpens >= 3; }, std::chrono::seconds(5)))
            << "the lost device was not noticed, or not tried again";
        EXPECT_FALSE(audio.open);
        audio.available = true;
    }
    ASSERT_TRUE(eventually([&] { return audio.opens >= param.opens && audio.open; }, std::chrono::seconds(5)))
        << "opened " << audio.opens << " devices";
    // The last device asks for sound, and many looks later is still the one that plays.
    ASSERT_TRUE(eventually(enoughLooks, std::chrono::seconds(5)))
        << "no device played along; opened " << audio.opens << " devices";
    EXPECT_EQ(audio.opens, param.opens);
    EXPECT_TRUE(audio.open);
    player.reset();
    EXPECT_EQ(programLines(errors), param.serverAwayAWhile ? 1u : 0u) << errors.text();
}

INSTANTIATE_TEST_SUITE_P(
    PluginSoundPlayer, QuietDevices,
    ::testing::Values(QuietDeviceCase{"AskingAllAlong", false, false, false, 0, false, true, 1},
                      QuietDeviceCase{"QuietMidRing", false, true, false, 0, false, false, 2},
                      QuietDeviceCase{"HeldMidRing", false, true, false, 0, false, true, 1},
                      QuietDeviceCase{"QuietFromItsOpening", true, false, false, 0, false, true, 2},
                      QuietDeviceCase{"QuietWhileTheServerIsAway", false, true, true, 0, false, false, 2},
                      QuietDeviceCase{"HeldAfterItsFirstBuffer", false, false, false, 1, false, true, 1},
                      QuietDeviceCase{"HeldAfterTwoBuffers", false, false, false, 2, false, true, 1},
                      QuietDeviceCase{"HeldAfterFiveBuffers", false, false, false, 5, false, true, 1},
                      QuietDeviceCase{"StuckAfterItsFirstBuffer", false, false, false, 0, true, false, 2},
                      QuietDeviceCase{"StuckWhereTheServerMayHold", false, false, false, 0, true, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The player's end waits for the file it reads ----

// An audio system whose decoding holds until the test says that the player is gone, or for half a second at
// most: a load thread that outlived the player would still be decoding when the player's end returns, and
// would then call into an audio system that its owner may already have destroyed.
class HeldDecodeAudio final : public platform::AudioSystem {
  public:
    std::atomic<bool> decoding{false};
    std::atomic<bool> decoded{false};
    std::atomic<bool> playerGone{false};
    std::atomic<bool> loadEnded{false}; // the decoding thread has released its state
    std::atomic<int> callsAfterPlayerGone{0};

    std::unique_ptr<platform::AudioOutput> makeOutput(const std::atomic<std::uint64_t>&,
                                                      std::function<void()>, const platform::OutputSettings&,
                                                      Say) override {
        return std::make_unique<Output>();
    }
    Decoded decode(const std::string&, std::uint64_t) override {
        {
            std::lock_guard lock(m_mutex);
            m_decodingThread = std::this_thread::get_id();
        }
        decoding = true;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (!playerGone && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        noteCall();
        decoded = true;
        return {};
    }
    void releaseThreadState() override {
        noteCall();
        std::lock_guard lock(m_mutex);
        if (std::this_thread::get_id() == m_decodingThread)
            loadEnded = true;
    }

  private:
    std::mutex m_mutex;
    std::thread::id m_decodingThread;

    void noteCall() {
        if (playerGone)
            ++callsAfterPlayerGone;
    }

    class Output final : public platform::AudioOutput {
      public:
        bool start() override { return m_started = true; }
        bool open(std::shared_ptr<const platform::DeviceSamples>, std::uint64_t, TimePoint) override {
            return m_open = true;
        }
        void closeDevice() override { m_open = false; }
        void close() override { m_open = m_started = false; }
        bool isOpen() const override { return m_open; }
        bool isStarted() const override { return m_started; }
        bool lost() const override { return false; }
        std::uint64_t callbacks() const override { return ++m_callbacks; }
        bool serverMayHoldStreams() const override { return true; }
        const std::string& error() const override { return m_error; }
        void play(std::shared_ptr<const platform::DeviceSamples>, std::uint64_t, TimePoint) override {}
        void playEnded() override {}

      private:
        bool m_started = false;
        bool m_open = false;
        mutable std::uint64_t m_callbacks = 0;
        std::string m_error;
    };
};

TEST_F(PluginSoundPlayerTest, ItsEndWaitsForTheFileItIsReading) {
    HeldDecodeAudio audio;
    player = std::make_unique<PluginSoundPlayer>(audio, PluginSoundPlayer::Timing{});
    player->playLooping(fixture("held.wav", wavFile(WavFormat{}, encodePcm(WavFormat{}, 2400, 1))).string());
    ASSERT_TRUE(eventually([&] { return audio.decoding.load(); }, std::chrono::seconds(5)));

    player.reset();
    const bool decodedBeforeTheEnd = audio.decoded;
    audio.playerGone = true;
    // Bounded: a load left running still ends, so that it never outlives `audio`.
    EXPECT_TRUE(eventually([&] { return audio.loadEnded.load(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(decodedBeforeTheEnd) << "the player ended while its load thread was still decoding";
    EXPECT_EQ(audio.callsAfterPlayerGone, 0)
        << "a load thread called the audio system after the player ended";
}

// ---- A play prepared ahead of its moment ----

// An audio system that notes, in order, what the worker asks of its output: "open SERIAL +MS", "play SERIAL
// +MS" (MS: how far after the test's mark the sound is to start; "now" for at once), "settle", "close" and
// "ended". With `settleAfter`, a device opened for a sound due at once asks to move to its large buffer that
// long after it opened; `settleFails` makes that move find no device.
class NotingAudio final : public platform::AudioSystem {
  public:
    using TimePoint = platform::AudioOutput::TimePoint;
    explicit NotingAudio(TimePoint mark, std::optional<std::chrono::milliseconds> settleAfter = std::nullopt,
                         bool settleFails = false)
        : m_mark(mark), m_settleAfter(settleAfter), m_settleFails(settleFails) {}

    std::vector<std::string> calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    bool saw(const std::string& call) {
        const std::vector<std::string> all = calls();
        return std::find(all.begin(), all.end(), call) != all.end();
    }

    std::unique_ptr<platform::AudioOutput> makeOutput(const std::atomic<std::uint64_t>&,
                                                      std::function<void()>, const platform::OutputSettings&,
                                                      Say) override {
        return std::make_unique<Output>(*this);
    }
    Decoded decode(const std::string&, std::uint64_t) override { return {}; }
    void releaseThreadState() override {}

  private:
    void note(const std::string& what, std::uint64_t serial, TimePoint startAt) {
        // Whole tenths of a second after the mark: the worker passes on the moment it was given, so
        // only a wrong moment lands in another tenth.
        const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(startAt - m_mark).count();
        note(what + " " + std::to_string(serial) + " " +
             (startAt == TimePoint{} ? std::string("now") : "+" + std::to_string(after / 100 * 100)));
    }
    void note(const std::string& call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
    }

    class Output final : public platform::AudioOutput {
      public:
        explicit Output(NotingAudio& audio) : m_audio(audio) {}
        bool start() override { return m_started = true; }
        bool open(std::shared_ptr<const platform::DeviceSamples>, std::uint64_t serial,
                  TimePoint at) override {
            m_audio.note("open", serial, at);
            if (m_audio.m_settleAfter && at <= std::chrono::steady_clock::now())
                m_settleAt = std::chrono::steady_clock::now() + *m_audio.m_settleAfter;
            return m_open = true;
        }
        std::optional<TimePoint> settleDue(TimePoint) const override {
            return m_open ? m_settleAt : std::nullopt;
        }
        bool settle() override {
            m_audio.note("settle");
            m_settleAt.reset();
            if (m_audio.m_settleFails)
                m_open = false;
            return !m_audio.m_settleFails;
        }
        void closeDevice() override {
            if (m_open)
                m_audio.note("close");
            m_open = false;
            m_settleAt.reset();
        }
        void close() override {
            closeDevice();
            m_started = false;
        }
        bool isOpen() const override { return m_open; }
        bool isStarted() const override { return m_started; }
        bool lost() const override { return false; }
        bool serverMayHoldStreams() const override { return false; }
        std::uint64_t callbacks() const override { return ++m_callbacks; }
        const std::string& error() const override { return m_error; }
        void play(std::shared_ptr<const platform::DeviceSamples>, std::uint64_t serial,
                  TimePoint at) override {
            m_audio.note("play", serial, at);
        }
        void playEnded() override { m_audio.note("ended"); }

      private:
        NotingAudio& m_audio;
        bool m_started = false;
        bool m_open = false;
        std::optional<TimePoint> m_settleAt;
        mutable std::uint64_t m_callbacks = 0;
        std::string m_error;
    };

    const TimePoint m_mark;
    const std::optional<std::chrono::milliseconds> m_settleAfter;
    const bool m_settleFails;
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// The device opens at once with the moment to start at; the ring at the moment goes on with that play
// instead of starting the sound again, while any other request is carried out as ever.
TEST_F(PluginSoundPlayerTest, APlayPreparedAheadStartsAtItsMoment) {
    using namespace std::chrono_literals;
    const struct {
        const char* what;
        std::chrono::milliseconds delay;
        const char* then; // "same", "other", "stop" or "" (nothing)
        std::vector<std::string> calls;
    } cases[] = {
        // Asked for at once after 50 ms ahead is within the moment's allowance, as the ring at the moment is.
        {"the ring at the moment goes on with it", 50ms, "same", {"open 1 +0", "close", "ended"}},
        {"a ring of another sound replaces it",
         700ms,
         "other",
         {"open 1 +700", "play 2 now", "close", "ended"}},
        // Well before the moment, a play of the same sound is a ring of its own ("Ring Now").
        {"a ring long before the moment starts at once",
         700ms,
         "same",
         {"open 1 +700", "play 2 now", "close", "ended"}},
        {"a stop calls it off",
         700ms,
         "stop",
         {"open 1 +700", "close", "ended", "open 3 now", "close", "ended"}},
        {"a moment already past plays at once", -50ms, "", {"open 1 +0", "close", "ended"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto mark = std::chrono::steady_clock::now();
        NotingAudio audio(mark);
        player = std::make_unique<PluginSoundPlayer>(audio, PluginSoundPlayer::Timing{});
        player->playLoopingIn("", c.delay);
        ASSERT_TRUE(eventually([&] { return !audio.calls().empty(); }, std::chrono::seconds(5)));
        const std::string then = c.then;
        if (then == "same")
            player->playLooping("");
        if (then == "other")
            player->playLooping(
                fixture("other.wav", wavFile(WavFormat{}, encodePcm(WavFormat{}, 2400, 1))).string());
        if (then == "stop") {
            player->stop();
            ASSERT_TRUE(eventually([&] { return audio.saw("ended"); }, std::chrono::seconds(5)));
            // After a stop, the same sound is a new ring.
            player->playLooping("");
        }
        // All but the end's closing has been carried out, or nothing more comes.
        eventually([&] { return audio.calls().size() + 2 >= c.calls.size(); }, std::chrono::seconds(2));
        player.reset();
        std::vector<std::string> calls = audio.calls();
        // The file of "other" is not decoded here, so the chime fills in for it: one play either way.
        EXPECT_EQ(calls, c.calls);
    }
}

// A device opened with a small buffer for a quick first sound moves to its large one once, when it says so,
// and the ring goes on without a new open; a ring stopped before then never moves. A move that finds no
// device is tried again as a device that could not be opened is: the sound opens afresh.
TEST_F(PluginSoundPlayerTest, AQuickDeviceMovesToItsLargeBufferOnce) {
    using namespace std::chrono_literals;
    const struct {
        const char* what;
        std::chrono::milliseconds settleAfter;
        bool settleFails;
        std::vector<std::string> calls; // what comes before the stop
    } cases[] = {
        {"moved while it rings", 100ms, false, {"open 1 now", "settle"}},
        {"stopped before the move", 60000ms, false, {"open 1 now"}},
        {"the move finds no device", 100ms, true, {"open 1 now", "settle", "open 1 now", "settle"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NotingAudio audio(std::chrono::steady_clock::now(), c.settleAfter, c.settleFails);
        PluginSoundPlayer::Timing timing;
        timing.retry = 100ms;
        player = std::make_unique<PluginSoundPlayer>(audio, timing);
        player->playLooping("");
        ASSERT_TRUE(
            eventually([&] { return audio.calls().size() >= c.calls.size(); }, std::chrono::seconds(5)));
        player->stop();
        ASSERT_TRUE(eventually([&] { return audio.saw("ended"); }, std::chrono::seconds(5)));
        player.reset();
        std::vector<std::string> calls = audio.calls();
        if (c.settleFails) {
            // However many moves and opens the ring made before the stop, it began as the case says and
            // ended with the stop.
            ASSERT_GE(calls.size(), c.calls.size());
            EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + std::ptrdiff_t(c.calls.size())),
                      c.calls);
            EXPECT_EQ(calls.back(), "ended");
        } else {
            // The stop closes and ends the play; the player's end ends it once more.
            std::vector<std::string> expected = c.calls;
            expected.insert(expected.end(), {"close", "ended", "ended"});
            EXPECT_EQ(calls, expected);
        }
    }
}
