#!/bin/sh
# Fuzzes one target for a while. The test command builds every target and replays its corpus; this runs
# one of them on new inputs.
#
#   fuzz/run.sh TARGET [seconds | -runs=N]      default 60 seconds
#
# TARGET is one of datetime_fuzz, numbers_fuzz, profile_file_fuzz, wav_reader_fuzz, sound_decode_fuzz.
# The targets are built with clang in build-fuzz/. The corpus kept in the repository, fuzz/corpus/TARGET/,
# seeds the run; what the run finds grows in build-fuzz/TARGET-corpus/ and is reused by the next run. A
# crashing input is saved in build-fuzz/ as crash-* (replay it with: build-fuzz/TARGET build-fuzz/crash-...);
# once fixed, copy it into fuzz/corpus/TARGET/ so that the tests replay it.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-fuzz"
name="${1:-}"
limit="${2:-60}"
if [ -z "$name" ] || [ ! -d "$root/fuzz/corpus/$name" ]; then
    echo "usage: $0 TARGET [seconds | -runs=N]; targets: $(ls "$root/fuzz/corpus" | tr '\n' ' ')" >&2
    exit 2
fi
case "$limit" in
-runs=*) budget="$limit" ;;
'' | *[!0-9]*)
    echo "usage: $0 TARGET [seconds | -runs=N]" >&2
    exit 2
    ;;
*) budget="-max_total_time=$limit" ;;
esac

cmake -S "$root/fuzz" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$out" --target "$name"
mkdir -p "$out/$name-corpus"
dict=""
[ -f "$root/fuzz/$name.dict" ] && dict="-dict=$root/fuzz/$name.dict"
# Dates and numbers are short texts, a settings file a few kilobytes; sound files take more room.
case "$name" in
datetime_fuzz | numbers_fuzz) max_len=256 ;;
profile_file_fuzz) max_len=4096 ;;
*) max_len=65536 ;;
esac

# A claimed size is never allocated before the bytes arrive: no input may take more than a few times its
# own size (64 MB at most for a 64 KB input).
# shellcheck disable=SC2086
exec "$out/$name" "$budget" -max_len=$max_len -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=64 \
    -print_final_stats=1 $dict -artifact_prefix="$out/" "$out/$name-corpus" "$root/fuzz/corpus/$name"
