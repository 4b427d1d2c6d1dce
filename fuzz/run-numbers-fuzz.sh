#!/bin/sh
# Runs the numbers fuzz target for a bounded time. Not part of the build or the tests.
#
#   fuzz/run-numbers-fuzz.sh [seconds]      default 60
#
# The corpus grows in build-fuzz/numbers_fuzz-corpus/ and is reused by the next run; a crashing input is saved
# in build-fuzz/ as crash-*.
set -eu
. "$(dirname "$0")/lib.sh"
fuzz_build numbers_fuzz "$fuzz_root/src/platform/runtime/Numbers.cpp" "$fuzz_root/src/alarm/ValidNumber.cpp" "$fuzz_root/fuzz/NumbersFuzz.cpp"

seed() { printf '%s' "$2" > "$fuzz_corpus/seed-$1"; }
if [ -z "$(ls -A "$fuzz_corpus")" ]; then
    seed plain "12345.678"; seed hex "&H1F"; seed octal "&o17"; seed blanks " - 1 2 . 5 e 3"; seed exp "1.234568E+07"; seed huge "1e400"; seed tiny "1e-400"; seed words "NaN"; seed comma "2,5"
fi

"$fuzz_out/numbers_fuzz" -max_total_time="$fuzz_seconds" -max_len=256 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$fuzz_out/" "$fuzz_corpus"
