#!/bin/sh
# Runs the datetime fuzz target for a bounded time. Not part of the build or the tests.
#
#   fuzz/run-datetime-fuzz.sh [seconds]      default 60
#
# The corpus grows in build-fuzz/datetime_fuzz-corpus/ and is reused by the next run; a crashing input is saved
# in build-fuzz/ as crash-*.
set -eu
. "$(dirname "$0")/lib.sh"
fuzz_build datetime_fuzz "$fuzz_root/src/platform/runtime/DateTime.cpp" "$fuzz_root/fuzz/DateTimeFuzz.cpp"

seed() { printf '%s' "$2" > "$fuzz_corpus/seed-$1"; }
if [ -z "$(ls -A "$fuzz_corpus")" ]; then
    seed full "2026-03-02 07:30:00"; seed date "2026-03-02"; seed time "07:30:00"; seed leap "2028-02-29"; seed first "0100-01-01 00:00:01"; seed last "9999-12-31 23:59:59"; seed bad "2026-02-30"
fi

"$fuzz_out/datetime_fuzz" -max_total_time="$fuzz_seconds" -max_len=256 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$fuzz_out/" "$fuzz_corpus"
