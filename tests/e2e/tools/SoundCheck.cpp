// What the end-to-end cases need to make WAV fixtures and to judge what an audio server recorded: raw
// 16-bit little-endian stereo at 48 kHz, as the cases record a null sink's monitor.
//
//   sound-check wav FILE FORMAT CHANNELS RATE HZ FRAMES
//       writes a tone of HZ whose loudness rises through the clip, so that any gap or skip where the
//       clip repeats shows; FORMAT is u8, s16 or f32
//   sound-check loop FILE FROM_BYTE HZ WINDOW_SECONDS PERIOD_FRAMES [SKIP_SECONDS]
//       from the first sound after FROM_BYTE, SKIP_SECONDS later: the loudest frequency in the first
//       WINDOW_SECONDS is HZ (within 1 %), and somewhere after it the sound repeats every PERIOD_FRAMES
//       (give or take 3) sample for sample for two loops and a quarter in a row; HZ 0 leaves out the pitch
//   sound-check silent FILE FROM_BYTE
//       every sample after FROM_BYTE is zero
//   sound-check peak FILE FROM_BYTE
//       prints the loudest sample after FROM_BYTE in dBFS (-inf for silence) on its own line, then
//       how many frames that covers; exits 3 when nothing was recorded there
//
// Prints what it found; exits 0 when the check holds, 1 when it does not, 2 on a usage error and 3 when
// too little has been recorded yet to tell.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int recordedRate = 48000;
constexpr int recordedChannels = 2;

void put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(char(value >> (8 * i) & 0xff));
}

int writeWav(const char* path, const std::string& format, int channels, int rate, double hz, long frames) {
    const bool isFloat = format == "f32";
    const int bits = format == "u8" ? 8 : format == "s16" ? 16 : isFloat ? 32 : 0;
    if (bits == 0 || channels < 1 || rate < 1 || frames < 1)
        return 2;
    std::string data;
    for (long frame = 0; frame < frames; ++frame) {
        const double loudness = 0.25 + 0.5 * double(frame) / double(frames);
        const double value = loudness * std::sin(2 * std::numbers::pi * hz * double(frame) / rate);
        for (int channel = 0; channel < channels; ++channel) {
            if (bits == 8) {
                data.push_back(char(std::lround(128 + 127 * value)));
            } else if (bits == 16) {
                put(data, std::uint16_t(std::int16_t(std::lround(32767 * value))), 2);
            } else {
                float sample = float(value);
                std::uint32_t raw;
                std::memcpy(&raw, &sample, 4);
                put(data, raw, 4);
            }
        }
    }
    std::string file = "RIFF";
    put(file, std::uint32_t(36 + data.size()), 4);
    file += "WAVEfmt ";
    put(file, 16, 4);
    put(file, isFloat ? 3 : 1, 2);
    put(file, std::uint32_t(channels), 2);
    put(file, std::uint32_t(rate), 4);
    put(file, std::uint32_t(rate * channels * bits / 8), 4);
    put(file, std::uint32_t(channels * bits / 8), 2);
    put(file, std::uint32_t(bits), 2);
    file += "data";
    put(file, std::uint32_t(data.size()), 4);
    std::ofstream(path, std::ios::binary) << file << data;
    return 0;
}

// The left channel of the whole frames after `fromByte`.
std::vector<int> readLeft(const char* path, long fromByte) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(fromByte);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> left;
    const std::size_t frameBytes = 2 * recordedChannels;
    for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
        left.push_back(std::int16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8));
    return left;
}

// Goertzel: the power of frequency `hz` in `samples`.
double power(const std::vector<int>& samples, std::size_t from, std::size_t count, double hz) {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / recordedRate);
    double previous = 0, beforePrevious = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const double next = samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = next;
    }
    return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

double loudestFrequency(const std::vector<int>& samples, std::size_t from, std::size_t count) {
    double best = 0, bestPower = -1;
    for (double hz = 50; hz <= 8000; hz += 5) {
        const double p = power(samples, from, count, hz);
        if (p > bestPower)
            best = hz, bestPower = p;
    }
    const double coarse = best;
    for (double hz = coarse - 5; hz <= coarse + 5; hz += 0.25) {
        const double p = power(samples, from, count, hz);
        if (p > bestPower)
            best = hz, bestPower = p;
    }
    return best;
}

int checkLoop(const char* path, long fromByte, double hz, double windowSeconds, long period,
              double skipSeconds) {
    const std::vector<int> left = readLeft(path, fromByte);
    const auto sound =
        std::size_t(std::find_if(left.begin(), left.end(), [](int s) { return s != 0; }) - left.begin());
    if (sound == left.size()) {
        std::printf("no sound after byte %ld (%zu frames recorded)\n", fromByte, left.size());
        return 3;
    }
    const std::size_t onset = sound + std::size_t(skipSeconds * recordedRate);
    if (onset >= left.size()) {
        std::printf("only %zu frames of sound recorded\n", left.size() - sound);
        return 3;
    }
    // A few milliseconds in, past the first strike's rise.
    const std::size_t from = onset + recordedRate / 100;
    const auto window = std::size_t(windowSeconds * recordedRate);
    if (from + window > left.size()) {
        std::printf("only %zu frames of sound recorded\n", left.size() - onset);
        return 3;
    }
    const double loudest = loudestFrequency(left, from, window);
    std::printf("sound from frame %zu, judged from frame %zu; loudest frequency %.2f Hz (expected %.2f)\n",
                sound, onset, loudest, hz);

    // A stretch of two whole loops and a quarter that repeats sample for sample shows that the program loops
    // without a gap. On a starved machine the server may drop a few milliseconds elsewhere, which shifts
    // everything after: those places are counted and shown, and the best stretch between them is judged.
    const std::size_t available = left.size() - onset;
    const auto wanted = std::size_t(period + period / 4);
    long bestPeriod = 0;
    std::size_t bestRun = 0, bestRunStart = onset, bestBreaks = 0;
    for (long p = period - 3; p <= period + 3; ++p) {
        std::size_t runStart = onset, breaks = 0, longest = 0, longestStart = onset;
        for (std::size_t i = onset; i + std::size_t(p) < left.size(); ++i) {
            if (std::abs(left[i] - left[i + std::size_t(p)]) <= 2)
                continue;
            if (i - runStart > longest)
                longest = i - runStart, longestStart = runStart;
            runStart = i + 1;
            ++breaks;
        }
        const std::size_t end = left.size() > std::size_t(p) ? left.size() - std::size_t(p) : onset;
        if (end > runStart && end - runStart > longest)
            longest = end - runStart, longestStart = runStart;
        if (longest > bestRun)
            bestRun = longest, bestPeriod = p, bestRunStart = longestStart, bestBreaks = breaks;
    }
    const bool pitchRight = hz == 0 || std::abs(loudest - hz) <= hz / 100;
    const bool loops = bestRun >= wanted;
    std::printf("repeats every %ld frames sample for sample for %.2f loops from frame %zu, of %zu frames "
                "recorded; %zu frames differ from the loop before them\n",
                bestPeriod, double(bestRun + std::size_t(bestPeriod)) / double(bestPeriod), bestRunStart,
                available, bestBreaks);
    if (pitchRight && loops)
        return 0;
    // Without the pitch, or with too short a stretch so far, more recording may still show it.
    return pitchRight && available < std::size_t(6 * period) ? 3 : 1;
}

int checkSilent(const char* path, long fromByte) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(fromByte);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const long loud = long(std::count_if(bytes.begin(), bytes.end(), [](char b) { return b != 0; }));
    std::printf("%zu bytes after byte %ld, %ld of them not zero\n", bytes.size(), fromByte, loud);
    return loud == 0 ? 0 : 1;
}

int printPeak(const char* path, long fromByte) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(fromByte);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int loudest = 0;
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2)
        loudest = std::max(
            loudest, std::abs(int(std::int16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8))));
    if (bytes.size() < std::size_t(2 * recordedChannels))
        return 3;
    if (loudest == 0)
        std::printf("-inf\n");
    else
        std::printf("%.1f\n", 20 * std::log10(loudest / 32768.0));
    std::printf("%zu frames\n", bytes.size() / (2 * recordedChannels));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "wav" && argc == 8)
        return writeWav(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atof(argv[6]),
                        std::atol(argv[7]));
    if (mode == "loop" && (argc == 7 || argc == 8))
        return checkLoop(argv[2], std::atol(argv[3]), std::atof(argv[4]), std::atof(argv[5]),
                         std::atol(argv[6]), argc == 8 ? std::atof(argv[7]) : 0.0);
    if (mode == "silent" && argc == 4)
        return checkSilent(argv[2], std::atol(argv[3]));
    if (mode == "peak" && argc == 4)
        return printPeak(argv[2], std::atol(argv[3]));
    std::fprintf(stderr, "usage: sound-check wav|loop|silent|peak ... (see the source's first lines)\n");
    return 2;
}
