#!/usr/bin/env bash
# Installs what is missing, checks that every tool the tests call is there, builds everything and runs
# every test: the formatting of the code, unit and behaviour tests on Qt's offscreen platform, the real program end to end under Xvfb
# with a window manager, the installed program, and then the unit, behaviour and end-to-end tests once
# more against a build with AddressSanitizer and UndefinedBehaviorSanitizer.
#
# A stage that fails does not stop the later ones, so one run shows every failure; the command exits
# non-zero if any stage failed.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh || exit 1
bash scripts/check-tools.sh || exit 1

passed=0
failed=0
failures=()
# stage NAME COMMAND... runs one stage and counts its result.
stage() {
    local name=$1
    shift
    echo "=== stage: $name"
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures+=("$name")
        echo "=== stage failed: $name"
    fi
}

configure_and_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DALARM_TESTS=ON "$@" >/dev/null && cmake --build "$dir"
}

# Every test is its own CTest test with its own displays, buses and scratch directories, so they run side
# by side, as many at a time as the machine has processors.
jobs=$(nproc 2>/dev/null || echo 2)

# Every C and C++ file is formatted as .clang-format says (Debian 12's clang-format 14 and Debian 13's 19
# agree on this tree).
check_format() {
    find src tests tools bench fuzz \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 |
        xargs -0 clang-format --dry-run -Werror
}
stage "format" check_format
stage "build" configure_and_build build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage "tests" ctest --test-dir build-test --output-on-failure -j "$jobs"

# The end-to-end suite runs here too: some paths exist only under real Qt and X11 (the tray icon hidden
# from inside its own press handler, the window manager's late reports). A sanitizer report ends the
# program with a non-zero status, which the cases check. The installed-program test repeats the install
# steps of the stage above and is left out.
stage "sanitizer build" configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DALARM_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt" \
    stage "sanitizer tests" ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L '^unit$'
# Memory errors and undefined behaviour end the whole program there as well; leaks are checked by the unit
# tests only. At the exit of some of the whole program's rings, Qt D-Bus leaves one block behind from its
# connection thread (252 bytes, with no frame of this program in its stacks, and Qt's libraries too short of
# frame pointers for a suppression to name it), which would fail a case at random.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    stage "sanitizer end-to-end tests" ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L '^e2e$'

[ "$failed" -eq 0 ] || echo "failed stages: ${failures[*]}"
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
