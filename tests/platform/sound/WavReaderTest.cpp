#include "platform/sound/WavReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace {

using platform::WavReader;
namespace fs = std::filesystem;

// The device format of the sound player: 16-bit stereo at 48 kHz, at most 64 MB once converted.
constexpr std::uint32_t deviceFrameBytes = 4;
constexpr std::uint32_t deviceRate = 48000;
constexpr std::uint64_t limit = 64ull * 1024 * 1024;

std::string le(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(char(value >> (8 * i) & 0xff));
    return out;
}

// A chunk whose header claims `size`, whatever the body that follows holds.
std::string chunk(const char* id, std::uint32_t size, const std::string& body) {
    return std::string(id, 4) + le(size, 4) + body;
}

// A chunk as a writer makes it: its true size, and a pad byte after an odd body.
std::string chunk(const char* id, const std::string& body) {
    return chunk(id, std::uint32_t(body.size()), body) + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string formatBody(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    const std::uint32_t block = channels * bits / 8;
    return le(1, 2) + le(channels, 2) + le(rate, 4) + le(rate * block, 4) + le(block, 2) + le(bits, 2);
}

std::string riff(const std::string& chunks) {
    return "RIFF" + le(std::uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks;
}

const std::string stereo16 = formatBody(2, 48000, 16);
const std::string samples = "\x01\x02\x03\x04\x05\x06\x07\x08";
const std::string plain = chunk("fmt ", stereo16) + chunk("data", samples);

struct WavCase {
    const char* name;
    std::string file;
    WavReader::Outcome outcome;
    std::string bytes; // what a file that is read gives: its fmt, fact and data chunks
};

std::ostream& operator<<(std::ostream& out, const WavCase& param) {
    return out << param.name;
}

class WavFiles : public ::testing::TestWithParam<WavCase> {};

// Each file is read from disk and from memory, with the same result.
TEST_P(WavFiles, AreReadOrRefusedWhole) {
    const WavCase& param = GetParam();
    char pattern[] = "/tmp/wav-reader-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path path = fs::path(pattern) / "sound.wav";
    std::ofstream(path, std::ios::binary) << param.file;

    const WavReader::Result fromFile = WavReader::read(path, deviceFrameBytes, deviceRate, limit);
    const WavReader::Result fromMemory = WavReader::parse(param.file, deviceFrameBytes, deviceRate, limit);
    fs::remove_all(pattern);
    for (const WavReader::Result& result : {fromFile, fromMemory}) {
        EXPECT_EQ(result.outcome, param.outcome);
        EXPECT_EQ(result.bytes, param.outcome == WavReader::Outcome::Read ? riff(param.bytes) : "");
    }
}

// What follows a chunk that claims 2^32 - 1 bytes (odd, so a pad byte more) lies inside it; read in 32 bits,
// the chunk and its pad byte would take no room at all and what it holds would be read as the file's chunks.
INSTANTIATE_TEST_SUITE_P(
    WavReader, WavFiles,
    ::testing::Values(
        WavCase{"Plain", riff(plain), WavReader::Outcome::Read, plain},
        WavCase{"OtherChunksDropped",
                riff(chunk("LIST", "odd") + chunk("fmt ", stereo16) + chunk("cue ", "1234") +
                     chunk("data", samples)),
                WavReader::Outcome::Read, plain},
        WavCase{"FactBeforeFormatKeptApart",
                riff(chunk("fact", le(2, 4)) + chunk("fmt ", stereo16) + chunk("data", samples)),
                WavReader::Outcome::Read,
                chunk("fmt ", stereo16) + chunk("fact", le(2, 4)) + chunk("data", samples)},
        WavCase{"OddChunkNearTwoToThe32", riff(chunk("LIST", 0xffffffff, plain)), WavReader::Outcome::NotAWav,
                ""},
        WavCase{"EvenChunkNearTwoToThe32", riff(chunk("LIST", 0xfffffffe, plain)),
                WavReader::Outcome::NotAWav, ""},
        WavCase{"FormatChunkNearTwoToThe32", riff(chunk("fmt ", 0xffffffff, plain)),
                WavReader::Outcome::NotAWav, ""},
        WavCase{"FactChunkNearTwoToThe32",
                riff(chunk("fmt ", stereo16) + chunk("fact", 0xffffffff, chunk("data", samples))),
                WavReader::Outcome::NotAWav, ""},
        WavCase{"DataClaimingMoreThanTheFileHolds",
                riff(chunk("fmt ", stereo16) + chunk("data", 1000, samples)), WavReader::Outcome::NotAWav,
                ""},
        // Four gigabytes at two billion frames a second are two seconds once converted, within the limit;
        // but the sound's own bytes would be held too, so they pass it.
        WavCase{"DataClaimingFourGigabytesAtAHighRate",
                riff(chunk("fmt ", formatBody(1, 0x7fffffff, 8)) + chunk("data", 0xfffffff0, samples)),
                WavReader::Outcome::TooLarge, ""},
        // Headers that no decoder plays: the size of their converted sound would come out as nothing.
        WavCase{"NoChannels", riff(chunk("fmt ", formatBody(0, 48000, 16)) + chunk("data", samples)),
                WavReader::Outcome::NotAWav, ""},
        WavCase{"NoSampleBits", riff(chunk("fmt ", formatBody(2, 48000, 0)) + chunk("data", samples)),
                WavReader::Outcome::NotAWav, ""},
        WavCase{"NoRate", riff(chunk("fmt ", formatBody(2, 0, 16)) + chunk("data", samples)),
                WavReader::Outcome::NotAWav, ""},
        WavCase{"RateOfFourGigahertz",
                riff(chunk("fmt ", formatBody(1, 0xffffffff, 8)) + chunk("data", samples)),
                WavReader::Outcome::NotAWav, ""},
        // A file of nothing but empty chunks is given up after a bounded number of them, sound or not.
        WavCase{"ThousandsOfEmptyChunks", riff([] {
                    std::string chunks;
                    for (int i = 0; i < 5000; ++i)
                        chunks += chunk(std::string(4, '\0').c_str(), "");
                    return chunks + plain;
                }()),
                WavReader::Outcome::NotAWav, ""},
        // 2796203 bytes at 8 kHz, 8-bit mono are one step past 64 MB at 48 kHz, 16-bit stereo.
        WavCase{"TooLargeOnceConverted",
                riff(chunk("fmt ", formatBody(1, 8000, 8)) + chunk("data", 2796203, samples)),
                WavReader::Outcome::TooLarge, ""},
        WavCase{"DataBeforeFormat", riff(chunk("data", samples) + chunk("fmt ", stereo16)),
                WavReader::Outcome::NotAWav, ""},
        WavCase{"FormatTooShort", riff(chunk("fmt ", stereo16.substr(0, 14)) + chunk("data", samples)),
                WavReader::Outcome::NotAWav, ""},
        WavCase{"EndsInsideAChunkHeader", riff(chunk("fmt ", stereo16) + "dat"), WavReader::Outcome::NotAWav,
                ""},
        WavCase{"NotRiff", "RIFX" + riff(plain).substr(4), WavReader::Outcome::NotAWav, ""},
        WavCase{"Empty", "", WavReader::Outcome::NotAWav, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The sound's bytes count against the limit as they are held, whatever the header's rate makes of them:
// 4096 bytes at 2 MHz are a few hundred bytes once converted, but the reader would hold all 4096.
TEST(WavReader, HoldsNoMoreSoundBytesThanTheLimit) {
    const std::string file =
        riff(chunk("fmt ", formatBody(1, 2'000'000, 16)) + chunk("data", std::string(4096, '\x10')));
    EXPECT_EQ(WavReader::parse(file, deviceFrameBytes, deviceRate, 1024).outcome,
              WavReader::Outcome::TooLarge);
    EXPECT_EQ(WavReader::parse(file, deviceFrameBytes, deviceRate, 4096).outcome, WavReader::Outcome::Read);
}

// Tens of megabytes of other chunks before the sound (here, of a sparse file that holds none of them on
// disk) are not read through: the file is given up once more than a sound file's metadata has gone by.
TEST(WavReader, GivesUpOnAFileOfEndlessOtherChunks) {
    char pattern[] = "/tmp/wav-reader-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path path = fs::path(pattern) / "sound.wav";
    const std::uint32_t junk = 40u * 1024 * 1024;
    {
        std::ofstream out(path, std::ios::binary);
        out << riff(chunk("JUNK", junk, "")).substr(0, 20);
        out.seekp(20 + std::streamoff(junk));
        out << plain;
    }
    const WavReader::Result result = WavReader::read(path, deviceFrameBytes, deviceRate, limit);
    fs::remove_all(pattern);
    EXPECT_EQ(result.outcome, WavReader::Outcome::NotAWav);
}

} // namespace
