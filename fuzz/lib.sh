# Shared by the fuzz run scripts: reads the time limit, builds a target with clang's libFuzzer (plus
# AddressSanitizer and UndefinedBehaviorSanitizer) and prepares its corpus folder.
#
#   . fuzz/lib.sh "$@"; fuzz_build NAME SOURCE...   then run "$fuzz_out/NAME" on "$fuzz_corpus"

fuzz_seconds="${1:-60}"
case "$fuzz_seconds" in
    '' | *[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;;
esac
fuzz_root="$(cd "$(dirname "$0")/.." && pwd)"
fuzz_out="$fuzz_root/build-fuzz"

fuzz_build() {
    name="$1"
    shift
    fuzz_corpus="$fuzz_out/$name-corpus"
    mkdir -p "$fuzz_corpus"
    clang++-14 -std=c++20 -g -O1 -Wall -Wextra \
        -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
        -I"$fuzz_root/src" "$@" -o "$fuzz_out/$name"
}
