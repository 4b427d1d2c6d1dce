#!/bin/sh
# Builds the numbers fuzz target with clang's libFuzzer (plus AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time. Not part of the build or the tests.
#
#   fuzz/run-numbers-fuzz.sh [seconds]      default 60
#
# The corpus grows in build-fuzz/numbers-corpus/ and is reused by the next run; a crashing input is saved in
# build-fuzz/ as crash-*.
set -eu

seconds="${1:-60}"
case "$seconds" in
    '' | *[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;;
esac

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-fuzz"
corpus="$out/numbers-corpus"
mkdir -p "$corpus"

clang++-14 -std=c++20 -g -O1 -Wall -Wextra \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
    -I"$root/src" "$root/src/platform/Numbers.cpp" "$root/src/alarm/ValidNumber.cpp" "$root/fuzz/NumbersFuzz.cpp" \
    -o "$out/numbers_fuzz"

seed() { printf '%s' "$2" > "$corpus/seed-$1"; }
if [ -z "$(ls -A "$corpus")" ]; then
    seed plain "12345.678"; seed hex "&H1F"; seed octal "&o17"; seed blanks " - 1 2 . 5 e 3"; seed exp "1.234568E+07"; seed huge "1e400"; seed tiny "1e-400"; seed words "NaN"; seed comma "2,5"
fi

"$out/numbers_fuzz" -max_total_time="$seconds" -max_len=256 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$out/" "$corpus"
