#!/bin/sh
# Runs the profile-file fuzz target for a bounded time. Not part of the build or the tests.
#
#   fuzz/run-profile-fuzz.sh [seconds]      default 60
#
# The corpus grows in build-fuzz/profile_file_fuzz-corpus/ and is reused by the next run; a crashing input is saved in
# build-fuzz/ as crash-* (replay it with: build-fuzz/profile_file_fuzz build-fuzz/crash-...).
set -eu

. "$(dirname "$0")/lib.sh"
fuzz_build profile_file_fuzz "$fuzz_root/src/platform/runtime/ProfileFile.cpp" "$fuzz_root/fuzz/ProfileFileFuzz.cpp"
corpus="$fuzz_corpus"
out="$fuzz_out"
seconds="$fuzz_seconds"

# Seeds: the settings file as the program writes it and the shapes that hand-edited files take.
seed() { printf "$2" > "$corpus/seed-$1"; }
pad() { printf '%-200s' "$1"; }
if [ -z "$(ls -A "$corpus")" ]; then
    seed settings "[START-UP]\r\nSoundFile=$(pad /home/me/ring.wav)\r\nCountdownTimer=$(pad 30)\r\nHours=$(pad 7)\r\nMinutes=$(pad 30)\r\nDate=$(pad 2024-03-02)\r\nAlarmOn=$(pad 1)\r\n"
    seed lf "; comment\n[start-up]\nhours = 7 \n\n# another\nminutes=\n[Other]\nx=1"
    seed bom "\357\273\277[S]\r\nk=v\r\n[S]\r\nk=second\r\nm=\303\251\342\202\254\360\237\230\200\r\n"
    seed odd "k=before\r[ S ]\r\tk\t=\t\"quoted\" \r[unclosed\r=nokey\r[S] trailing\rk2=a=b\0hidden\r"
    seed long "[S]\nk=$(printf '%0300d' 0)\345\n"
fi

# Tokens that the format gives meaning to, so mutations reach the interesting lines sooner.
dict="$out/profile.dict"
cat > "$dict" <<'DICT'
"["
"]"
"="
"\x0d\x0a"
"\x0d"
"\x0a"
";"
"#"
"\x00"
"\xef\xbb\xbf"
"START-UP"
"CountDownTimer"
"\xc3\xa9"
"\xe2\x82\xac"
"\xf0\x9f\x98\x80"
DICT

# The target's scratch files live on tmpfs where there is one and are removed however the run ends.
PROFILE_FUZZ_DIR="$(mktemp -d "$( [ -w /dev/shm ] && echo /dev/shm || echo /tmp )/profile-fuzz.XXXXXX")"
export PROFILE_FUZZ_DIR
trap 'rm -rf "$PROFILE_FUZZ_DIR"' EXIT
trap 'exit 130' INT TERM

"$out/profile_file_fuzz" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -dict="$dict" -artifact_prefix="$out/" "$corpus"
