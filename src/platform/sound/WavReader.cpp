#include "platform/sound/WavReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// A format chunk holds a few dozen bytes; anything much larger is no WAV file.
constexpr std::uint32_t maxFormatBytes = 4096;
// A sound file holds a handful of chunks and a little metadata besides its sound. A file of endless empty
// chunks, or of gigabytes of anything else before the sound, is given up after these, so that its reading
// takes moments, whatever the file holds.
constexpr int maxChunks = 1024;
constexpr std::uint64_t maxOtherBytes = 16 * 1024 * 1024;
// Chunks other than fmt, fact and data (LIST, cue, bext...) are read and dropped in pieces of this size.
constexpr std::size_t skipPiece = 64 * 1024;
// The sound's bytes are read in pieces of this size.
constexpr std::size_t readPiece = 1024 * 1024;

enum class ChunkId { Format, Fact, Data, Other };

ChunkId chunkId(const char* id) {
    if (std::memcmp(id, "fmt ", 4) == 0)
        return ChunkId::Format;
    if (std::memcmp(id, "fact", 4) == 0)
        return ChunkId::Fact;
    if (std::memcmp(id, "data", 4) == 0)
        return ChunkId::Data;
    return ChunkId::Other;
}

// Chunks are read from one of these: a file, or bytes in memory.
class File {
  public:
    explicit File(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    // Reads exactly `length` bytes into `out`; false at an error or the end of the file.
    bool read(void* out, std::size_t length) {
        auto* at = static_cast<char*>(out);
        while (length > 0) {
            const ssize_t got = ::read(m_fd, at, length);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            at += got;
            length -= std::size_t(got);
        }
        return true;
    }

  private:
    int m_fd;
};

class Memory {
  public:
    explicit Memory(std::string_view bytes) : m_left(bytes) {}

    bool read(void* out, std::size_t length) {
        if (length > m_left.size())
            return false;
        std::memcpy(out, m_left.data(), length);
        m_left.remove_prefix(length);
        return true;
    }

  private:
    std::string_view m_left;
};

// Drops `length` bytes, read in pieces.
template <typename Source> bool skip(Source& source, std::uint64_t length) {
    char piece[skipPiece];
    while (length > 0) {
        const std::size_t now = length < skipPiece ? std::size_t(length) : skipPiece;
        if (!source.read(piece, now))
            return false;
        length -= now;
    }
    return true;
}

// Reads `length` bytes onto the end of `out`, growing it only as they arrive: a header may claim gigabytes
// that the file does not hold.
template <typename Source> bool readGrowing(Source& source, std::string& out, std::uint32_t length) {
    const std::size_t end = out.size() + length;
    while (out.size() < end) {
        const std::size_t now = std::min<std::size_t>(end - out.size(), readPiece);
        const std::size_t at = out.size();
        out.resize(at + now);
        if (!source.read(out.data() + at, now))
            return false;
    }
    return true;
}

std::uint32_t le32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes[i]);
    return value;
}

std::uint16_t le16(const char* bytes) {
    return std::uint16_t(std::uint8_t(bytes[0]) | std::uint8_t(bytes[1]) << 8);
}

void putChunk(std::string& out, const char* id, const std::string& body) {
    out.append(id, 4);
    const auto size = std::uint32_t(body.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(char(size >> (8 * i) & 0xff));
    out += body;
    if (body.size() % 2 != 0)
        out.push_back('\0');
}

} // namespace

std::uint64_t WavReader::convertedBytes(std::uint64_t dataBytes, std::uint32_t channels,
                                        std::uint32_t bitsPerSample, std::uint32_t rate,
                                        std::uint32_t deviceFrameBytes, std::uint32_t deviceRate) {
    if (channels == 0 || bitsPerSample == 0 || rate == 0)
        return 0;
    // In 128 bits: a 4 GB data chunk at a low rate would overflow 64.
    const unsigned __int128 frames =
        (unsigned __int128)dataBytes * 8 / (std::uint64_t(bitsPerSample) * channels);
    const unsigned __int128 converted = (frames * deviceRate + rate - 1) / rate * deviceFrameBytes;
    return converted > UINT64_MAX ? UINT64_MAX : std::uint64_t(converted);
}

namespace {

template <typename Source>
WavReader::Result readChunks(Source& source, std::uint32_t deviceFrameBytes, std::uint32_t deviceRate,
                             std::uint64_t limit) {
    using Outcome = WavReader::Outcome;
    WavReader::Result result;
    char header[12];
    if (!source.read(header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return result;

    std::string format;
    std::string fact;
    std::uint64_t otherBytes = 0;
    for (int chunks = 0; chunks < maxChunks; ++chunks) {
        char chunk[8];
        if (!source.read(chunk, sizeof chunk))
            return result;
        const ChunkId id = chunkId(chunk);
        const std::uint32_t size = le32(chunk + 4);
        // A chunk of odd size is followed by a pad byte. In 64 bits: a size of 2^32 - 1 and its pad byte
        // would wrap to nothing in 32.
        const std::uint64_t padded = std::uint64_t(size) + size % 2;
        if (id == ChunkId::Format || id == ChunkId::Fact) {
            if (size > maxFormatBytes)
                return result;
            std::string body(std::size_t(padded), '\0');
            if (!source.read(body.data(), body.size()))
                return result;
            body.resize(size);
            (id == ChunkId::Format ? format : fact) = std::move(body);
        } else if (id == ChunkId::Data) {
            if (format.size() < 16)
                return result;
            const std::uint16_t channels = le16(format.data() + 2);
            const std::uint32_t rate = le32(format.data() + 4);
            const std::uint16_t bits = le16(format.data() + 14);
            // No decoder plays a sound without channels, sample bits or rate, nor faster than a 32-bit
            // signed rate; the size worked out from such a header would mean nothing.
            if (channels == 0 || bits == 0 || rate == 0 || rate > std::uint32_t(INT32_MAX))
                return result;
            // Judged by what the header claims, before a byte of the sound is read: a file that claims
            // too much is refused whether or not it holds it. The sound's own bytes are held too, so they
            // are bound by the same limit whatever the header's rate makes of them.
            if (size > limit ||
                WavReader::convertedBytes(size, channels, bits, rate, deviceFrameBytes, deviceRate) > limit) {
                result.outcome = Outcome::TooLarge;
                return result;
            }
            std::string& out = result.bytes;
            out = "RIFF____WAVE";
            putChunk(out, "fmt ", format);
            if (!fact.empty())
                putChunk(out, "fact", fact);
            // The sound's bytes are read straight into their place, with no copy of them on the way.
            out.append("data");
            for (int i = 0; i < 4; ++i)
                out.push_back(char(size >> (8 * i) & 0xff));
            if (!readGrowing(source, out, size)) {
                out.clear();
                return result;
            }
            if (size % 2 != 0)
                out.push_back('\0');
            const auto riffSize = std::uint32_t(out.size() - 8);
            for (int i = 0; i < 4; ++i)
                out[4 + std::size_t(i)] = char(riffSize >> (8 * i) & 0xff);
            result.outcome = Outcome::Read;
            return result;
        } else {
            otherBytes += padded;
            if (otherBytes > maxOtherBytes || !skip(source, padded))
                return result;
        }
    }
    return result;
}

} // namespace

WavReader::Result WavReader::read(const std::string& path, std::uint32_t deviceFrameBytes,
                                  std::uint32_t deviceRate, std::uint64_t limit) {
    if (path.empty())
        return {};
    File file(path);
    if (!file.isOpen())
        return {};
    return readChunks(file, deviceFrameBytes, deviceRate, limit);
}

WavReader::Result WavReader::parse(std::string_view file, std::uint32_t deviceFrameBytes,
                                   std::uint32_t deviceRate, std::uint64_t limit) {
    Memory memory(file);
    return readChunks(memory, deviceFrameBytes, deviceRate, limit);
}

} // namespace platform
