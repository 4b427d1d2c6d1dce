// libFuzzer target for the WAV reader. Each input is read as a WAV file from memory, where
// AddressSanitizer sees any read past its end, and must give what an independent walk over the chunks, in
// 64-bit arithmetic, expects: the same outcome, and for a file that is read its fmt, fact and data chunks
// in a fresh RIFF header. A file is read by the same code through another source; the unit tests read
// files, which took a millisecond an input here.

#include "platform/sound/WavReader.h"

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using platform::WavReader;

// The player's device format; a smaller limit than the player's keeps each input quick.
constexpr std::uint32_t kFrameBytes = 4;
constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kLimit = 1024 * 1024;

std::uint32_t le32(std::string_view bytes, std::uint64_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes[at + std::uint64_t(i)]);
    return value;
}

std::uint16_t le16(std::string_view bytes, std::uint64_t at) {
    return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
}

std::string chunk(const char* id, std::string_view body) {
    std::string out(id, 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(char(body.size() >> (8 * i) & 0xff));
    out += body;
    if (body.size() % 2)
        out.push_back('\0');
    return out;
}

// What the reader should give, found by walking the chunks with positions in 64 bits.
WavReader::Result expected(std::string_view in) {
    WavReader::Result result;
    const std::uint64_t end = in.size();
    if (end < 12 || in.substr(0, 4) != "RIFF" || in.substr(8, 4) != "WAVE")
        return result;
    std::string_view format;
    std::string_view fact;
    std::uint64_t other = 0;
    for (std::uint64_t at = 12, chunks = 0;; ++chunks) {
        // A file of endless chunks, or of much besides its sound, is no sound file.
        if (chunks == 1024 || other > 16 * 1024 * 1024 || at + 8 > end)
            return result;
        const std::string_view id = in.substr(at, 4);
        const std::uint64_t size = le32(in, at + 4);
        at += 8;
        if (id == "fmt " || id == "fact") {
            if (size > 4096 || at + size + size % 2 > end)
                return result;
            (id == "fmt " ? format : fact) = in.substr(at, size);
        } else if (id == "data") {
            if (format.size() < 16)
                return result;
            const std::uint64_t channels = le16(format, 2), rate = le32(format, 4), bits = le16(format, 14);
            if (channels == 0 || rate == 0 || bits == 0 || rate >= 1ull << 31)
                return result;
            if (size > kLimit ||
                WavReader::convertedBytes(size, channels, bits, rate, kFrameBytes, kRate) > kLimit) {
                result.outcome = WavReader::Outcome::TooLarge;
                return result;
            }
            if (at + size > end)
                return result;
            std::string chunks = chunk("fmt ", format);
            if (!fact.empty())
                chunks += chunk("fact", fact);
            chunks += chunk("data", in.substr(at, size));
            result.bytes = "RIFF";
            for (int i = 0; i < 4; ++i)
                result.bytes.push_back(char((chunks.size() + 4) >> (8 * i) & 0xff));
            result.bytes += "WAVE" + chunks;
            result.outcome = WavReader::Outcome::Read;
            return result;
        } else {
            other += size + size % 2;
        }
        at += size + size % 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const WavReader::Result want = expected(input);

    const WavReader::Result fromMemory = WavReader::parse(input, kFrameBytes, kRate, kLimit);
    FUZZ_CHECK(fromMemory.outcome == want.outcome);
    FUZZ_CHECK(fromMemory.bytes == want.bytes);
    return 0;
}
