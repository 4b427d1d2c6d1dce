#!/bin/sh
# Builds the datetime fuzz target with clang's libFuzzer (plus AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time. Not part of the build or the tests.
#
#   fuzz/run-datetime-fuzz.sh [seconds]      default 60
#
# The corpus grows in build-fuzz/datetime-corpus/ and is reused by the next run; a crashing input is saved in
# build-fuzz/ as crash-*.
set -eu

seconds="${1:-60}"
case "$seconds" in
    '' | *[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;;
esac

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-fuzz"
corpus="$out/datetime-corpus"
mkdir -p "$corpus"

clang++-14 -std=c++20 -g -O1 -Wall -Wextra \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
    -I"$root/src" "$root/src/platform/DateTime.cpp" "$root/fuzz/DateTimeFuzz.cpp" \
    -o "$out/datetime_fuzz"

seed() { printf '%s' "$2" > "$corpus/seed-$1"; }
if [ -z "$(ls -A "$corpus")" ]; then
    seed full "2026-03-02 07:30:00"; seed date "2026-03-02"; seed time "07:30:00"; seed leap "2028-02-29"; seed first "0100-01-01 00:00:01"; seed last "9999-12-31 23:59:59"; seed bad "2026-02-30"
fi

"$out/datetime_fuzz" -max_total_time="$seconds" -max_len=256 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$out/" "$corpus"
