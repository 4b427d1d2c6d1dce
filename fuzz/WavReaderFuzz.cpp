// libFuzzer target for the WAV reader. Each input is read as a WAV file from memory, where
// AddressSanitizer sees any read past its end, and from a file, and both must give what an independent
// walk over the chunks, in 64-bit arithmetic, expects: the same outcome, and for a file that is read its
// fmt, fact and data chunks in a fresh RIFF header. Built and run by fuzz/run-wav-fuzz.sh.

#include "platform/sound/WavReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "WavReaderFuzz: check failed at line %d: %s\n", __LINE__, #condition);      \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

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
    for (std::uint64_t at = 12;;) {
        if (at + 8 > end)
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
            if (WavReader::convertedBytes(size, le16(format, 2), le16(format, 14), le32(format, 4),
                                          kFrameBytes, kRate) > kLimit) {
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
        }
        at += size + size % 2;
    }
}

void removeWorkFile();

// One file per process, inside $WAV_FUZZ_DIR when the run script provides one (libFuzzer ends without
// running exit handlers, so the script removes it), else on tmpfs where there is one.
const std::string& workFile() {
    // Never destroyed: the exit handler below still reads it.
    static const std::string& made = *new std::string([] {
        const char* parent = std::getenv("WAV_FUZZ_DIR");
        std::string pattern = parent && *parent               ? std::string(parent) + "/run-XXXXXX"
                              : access("/dev/shm", W_OK) == 0 ? "/dev/shm/wav-fuzz-XXXXXX"
                                                              : "/tmp/wav-fuzz-XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        std::atexit(removeWorkFile);
        return pattern + "/input.wav";
    }());
    return made;
}

void removeWorkFile() {
    const std::string& path = workFile();
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const WavReader::Result want = expected(input);

    const WavReader::Result fromMemory = WavReader::parse(input, kFrameBytes, kRate, kLimit);
    FUZZ_CHECK(fromMemory.outcome == want.outcome);
    FUZZ_CHECK(fromMemory.bytes == want.bytes);

    FILE* file = std::fopen(workFile().c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(std::fclose(file) == 0);
    const WavReader::Result fromFile = WavReader::read(workFile(), kFrameBytes, kRate, kLimit);
    FUZZ_CHECK(fromFile.outcome == want.outcome);
    FUZZ_CHECK(fromFile.bytes == want.bytes);
    return 0;
}
