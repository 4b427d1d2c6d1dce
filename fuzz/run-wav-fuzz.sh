#!/bin/sh
# Runs the WAV reader's fuzz target for a bounded time. Not part of the build or the tests.
#
#   fuzz/run-wav-fuzz.sh [seconds]      default 60
#
# The corpus grows in build-fuzz/wav_reader_fuzz-corpus/ and is reused by the next run; a crashing input is
# saved in build-fuzz/ as crash-* (replay it with: build-fuzz/wav_reader_fuzz build-fuzz/crash-...).
set -eu

. "$(dirname "$0")/lib.sh"
fuzz_build wav_reader_fuzz "$fuzz_root/src/platform/sound/WavReader.cpp" "$fuzz_root/fuzz/WavReaderFuzz.cpp"
corpus="$fuzz_corpus"
out="$fuzz_out"
seconds="$fuzz_seconds"

# Little-endian numbers as bytes.
le() {
    value=$1 count=$2
    while [ "$count" -gt 0 ]; do
        printf "\\$(printf '%03o' $((value & 255)))"
        value=$((value >> 8)) count=$((count - 1))
    done
}

# wav NAME TAG BITS CHANNELS RATE FRAMES [EXTRA_CHUNK]: a valid WAV file of that format (tag 1 integer
# PCM, 3 IEEE float, 65534 extensible), its samples a ramp, with an optional chunk of other data before
# the samples.
wav() {
    name=$1 tag=$2 bits=$3 channels=$4 rate=$5 frames=$6 extra=${7:-}
    block=$((channels * bits / 8))
    bytes=$((frames * block))
    file="$corpus/seed-$name"
    {
        printf 'fmt '
        if [ "$tag" -eq 65534 ]; then
            le 40 4; le "$tag" 2; le "$channels" 2; le "$rate" 4; le $((rate * block)) 4; le "$block" 2
            le "$bits" 2; le 22 2; le "$bits" 2; le 3 4
            # The sub-format: integer PCM's GUID.
            le 1 2; printf '\000\000\000\000\020\000\200\000\000\252\000\070\233\161'
        else
            le 16 4; le "$tag" 2; le "$channels" 2; le "$rate" 4; le $((rate * block)) 4; le "$block" 2
            le "$bits" 2
        fi
        if [ "$tag" -eq 3 ]; then
            printf 'fact'; le 4 4; le "$frames" 4
        fi
        if [ -n "$extra" ]; then
            printf 'LIST'; le ${#extra} 4; printf '%s' "$extra"
            [ $((${#extra} % 2)) -eq 0 ] || printf '\000'
        fi
        printf 'data'; le "$bytes" 4
        i=0
        while [ "$i" -lt "$bytes" ]; do
            printf "\\$(printf '%03o' $((i * 37 & 255)))"
            i=$((i + 1))
        done
    } >"$file.body"
    { printf 'RIFF'; le $(($(wc -c <"$file.body") + 4)) 4; printf 'WAVE'; cat "$file.body"; } >"$file"
    rm "$file.body"
}

# Seeds: valid files of each sample format the player plays.
if [ -z "$(ls -A "$corpus")" ]; then
    wav u8-mono-8k 1 8 1 8000 24
    wav s16-stereo-44k 1 16 2 44100 12
    wav s24-stereo-48k 1 24 2 48000 8 INFOISFTodd
    wav s32-mono-96k 1 32 1 96000 12
    wav f32-stereo-48k 3 32 2 48000 8
    wav s24-extensible 65534 24 2 48000 8
fi

# Chunk ids, and sizes at the ends of their range, so mutations reach the interesting chunks sooner.
dict="$out/wav.dict"
cat >"$dict" <<'DICT'
"RIFF"
"WAVE"
"fmt "
"fact"
"data"
"LIST"
"\xff\xff\xff\xff"
"\xfe\xff\xff\xff"
"\x00\x10\x00\x00"
"\x01\x10\x00\x00"
DICT

# The target's scratch files live on tmpfs where there is one and are removed however the run ends.
WAV_FUZZ_DIR="$(mktemp -d "$([ -w /dev/shm ] && echo /dev/shm || echo /tmp)/wav-fuzz.XXXXXX")"
export WAV_FUZZ_DIR
trap 'rm -rf "$WAV_FUZZ_DIR"' EXIT
trap 'exit 130' INT TERM

# A claimed size is never allocated before the bytes arrive: no input may take more than a few times its
# own size.
"$out/wav_reader_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=1024 \
    -malloc_limit_mb=64 -print_final_stats=1 -dict="$dict" -artifact_prefix="$out/" "$corpus"
