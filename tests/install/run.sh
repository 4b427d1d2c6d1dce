#!/usr/bin/env bash
# shellcheck disable=SC2317  # cleanup, catches_sigterm and has_ended run through trap and poll
# The installed program, as a user gets it from the package.
#
#   tests/install/run.sh BUILD_DIRECTORY
#
# Installs the build under a fresh directory in /usr/local (a system directory, like the package's /usr),
# checks that the desktop entry, every icon size and the sound plugin are there, then starts the installed
# program on Qt's offscreen platform, ends it with SIGTERM as a desktop session does, and checks that it
# exited 0, kept its settings in the per-user config directory and wrote nothing beside itself; last, a
# ring of the installed program plays its sound through the installed plugin. Needs to write /usr/local,
# so it runs as root (as CI does).

set -u

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BUILD_DIRECTORY" >&2
    exit 2
fi
BUILD=$(realpath "$1")
NAME=zorvo-alarm-clock

passed=0
failed=0
# verdict OK WHAT PROBLEM counts WHAT as passed when OK is "yes", otherwise fails with PROBLEM.
verdict() {
    if [ "$1" = yes ]; then
        echo "PASS $2"
        passed=$((passed + 1))
    else
        echo "FAIL $3"
        failed=$((failed + 1))
    fi
}
yes_if() { if "$@"; then echo yes; else echo no; fi; }
finish() {
    echo "$passed passed, $failed failed"
    exit $((failed > 0))
}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorvo-install.XXXXXX") || exit 1
PREFIX=$(mktemp -d /usr/local/zorvo-test.XXXXXX) || {
    echo "cannot make a directory under /usr/local (run as root)" >&2
    rm -rf "$WORK"
    exit 1
}
APP_PID=""
cleanup() {
    if [ -n "$APP_PID" ]; then
        kill -KILL "$APP_PID" 2>/dev/null
        wait "$APP_PID" 2>/dev/null
    fi
    case $PREFIX in /usr/local/zorvo-test.*) rm -rf "$PREFIX" ;; esac
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# poll SECONDS COMMAND... runs COMMAND every 0.1 s until it succeeds or the time is up.
poll() {
    local tries=$(($1 * 10))
    shift
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# png_size FILE prints WIDTHxHEIGHT from the PNG header, or nothing when FILE is not a PNG.
png_size() {
    local signature
    signature=$(od -An -tx1 -N8 "$1" 2>/dev/null | tr -d ' \n')
    [ "$signature" = 89504e470d0a1a0a ] || return 0
    echo "$((0x$(od -An -tx1 -j16 -N4 "$1" | tr -d ' \n')))x$((0x$(od -An -tx1 -j20 -N4 "$1" | tr -d ' \n')))"
}

# ---- What gets installed ---------------------------------------------------------------------------------
if ! cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1; then
    sed 's/^/  | /' "$WORK/install.log"
    verdict no "" "cmake --install into $PREFIX"
    finish
fi
verdict yes "cmake --install into $PREFIX"

program=$PREFIX/bin/$NAME
verdict "$(yes_if test -x "$program")" "the program is bin/$NAME" "bin/$NAME is missing or not executable"
verdict "$(yes_if test -x "$PREFIX/bin/$NAME-wake")" "the wake helper is beside it, bin/$NAME-wake" \
    "bin/$NAME-wake is missing or not executable"
# The sound plugin lies in the library directory the build was configured with (lib, or lib/<multiarch>
# for /usr), under the program's own name; the program finds it there from its own path.
plugins=$(cd "$PREFIX" && find . -path "*/lib*/$NAME/$NAME-sdl-audio.so" -type f | sed 's|^\./||')
verdict "$(yes_if test "$(wc -w <<<"$plugins")" -eq 1)" "the sound plugin is $plugins" \
    "the sound plugin $NAME-sdl-audio.so is not in one lib*/$NAME/ directory: '${plugins}'"

desktop=$PREFIX/share/applications/$NAME.desktop
problems=""
if [ -f "$desktop" ]; then
    for line in "Type=Application" "Name=Zorvo's Alarm Clock" "Exec=$NAME" "Icon=$NAME" "Categories=Utility;Clock;"; do
        grep -qxF "$line" "$desktop" || problems="$problems no '$line';"
    done
    grep -q '^Comment=.' "$desktop" || problems="$problems no Comment;"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" >"$WORK/validate.log" 2>&1 ||
            problems="$problems desktop-file-validate: $(tr '\n' ' ' <"$WORK/validate.log")"
    else
        echo "note: desktop-file-validate is not installed; the entry was checked by its keys only"
    fi
else
    problems=" missing"
fi
verdict "$(yes_if test -z "$problems")" "the desktop entry share/applications/$NAME.desktop" \
    "the desktop entry share/applications/$NAME.desktop:$problems"

problems=""
for size in 16 32 48 128; do
    got=$(png_size "$PREFIX/share/icons/hicolor/${size}x${size}/apps/$NAME.png")
    [ "$got" = "${size}x${size}" ] || problems="$problems ${size}x${size} is '${got:-not a PNG}';"
done
grep -q '<svg' "$PREFIX/share/icons/hicolor/scalable/apps/$NAME.svg" 2>/dev/null ||
    problems="$problems no scalable SVG;"
verdict "$(yes_if test -z "$problems")" "the icon in the hicolor theme, 16 to 128 pixels and scalable" \
    "the icon in the hicolor theme:$problems"

# ---- The installed program keeps its settings per user ---------------------------------------------------
[ -x "$program" ] || finish
mkdir -p "$WORK/home" "$WORK/config"
mkdir -m 700 "$WORK/runtime"
find "$PREFIX" -printf '%P %s %T@\n' | sort >"$WORK/prefix-before"

HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/runtime QT_QPA_PLATFORM=offscreen \
    SDL_AUDIODRIVER=dummy "$program" >"$WORK/stdout" 2>"$WORK/stderr" &
APP_PID=$!

# It is ready once its SIGTERM handler is in place: from then on the signal runs the close path instead
# of killing it.
catches_sigterm() {
    local mask
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$APP_PID/status" 2>/dev/null)
    [ -n "$mask" ] && (((0x$mask >> 14) & 1))
}
# A child that has ended stays a zombie until it is waited for.
has_ended() { ! kill -0 "$APP_PID" 2>/dev/null || grep -q '^State:[[:space:]]*Z' "/proc/$APP_PID/status"; }

if ! poll 30 catches_sigterm; then
    if has_ended; then
        verdict no "" "the installed program ended at start-up"
    else
        verdict no "" "the installed program did not come up within 30 s"
    fi
    sed 's/^/  | /' "$WORK/stderr"
    finish
fi
running=$(readlink "/proc/$APP_PID/exe")
verdict "$(yes_if test "$running" = "$program")" "the installed program starts" \
    "the running program is $running, not $program"

kill -TERM "$APP_PID"
if poll 30 has_ended; then
    wait "$APP_PID"
    status=$?
    APP_PID=""
    verdict "$(yes_if test "$status" -eq 0)" "SIGTERM ends it with exit status 0" \
        "SIGTERM ended it with status $status"
else
    verdict no "" "the program was still running 30 s after SIGTERM"
fi

settings=$WORK/config/$NAME/AlarmClock.INI
verdict "$(yes_if grep -qs $'^\\[START-UP\\]\r$' "$settings")" \
    "the settings are in \$XDG_CONFIG_HOME/$NAME/AlarmClock.INI" \
    "no settings at \$XDG_CONFIG_HOME/$NAME/AlarmClock.INI; that directory holds: $(cd "$WORK/config" && find . | tr '\n' ' ')"
verdict "$(yes_if test ! -e "$WORK/home/.config")" "nothing went to ~/.config while XDG_CONFIG_HOME is set" \
    "the program wrote under ~/.config: $(cd "$WORK/home" && find . | tr '\n' ' ')"

find "$PREFIX" -printf '%P %s %T@\n' | sort >"$WORK/prefix-after"
verdict "$(yes_if cmp -s "$WORK/prefix-before" "$WORK/prefix-after")" "nothing was written beside the installed program" \
    "the program changed its install directory: $(diff "$WORK/prefix-before" "$WORK/prefix-after" | grep '^[<>]' | tr '\n' ' ')"

# ---- The installed program loads its sound plugin at a ring, and only then ------------------------------
# Started with a command line it rings at once; SDL's disk driver writes what it plays to a file.
has_sound() { [ -s "$WORK/audio.raw" ] && [ "$(tr -d '\000' <"$WORK/audio.raw" | head -c 1 | wc -c)" -gt 0 ]; }
maps_plugin() { [ -n "$plugins" ] && grep -qF "$PREFIX/$plugins" "/proc/$APP_PID/maps" 2>/dev/null; }
HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/runtime QT_QPA_PLATFORM=offscreen \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$WORK/audio.raw "$program" ring >"$WORK/stdout" 2>>"$WORK/stderr" &
APP_PID=$!
poll 30 has_sound
verdict "$(yes_if has_sound)" "a ring plays its sound" "no sound was written within 30 s of a ring"
verdict "$(yes_if maps_plugin)" "the ring loaded the installed sound plugin, $plugins" \
    "the ringing program has not mapped $PREFIX/$plugins"
poll 30 catches_sigterm && kill -TERM "$APP_PID"
poll 30 has_ended || kill -KILL "$APP_PID"
wait "$APP_PID"
APP_PID=""

if [ -s "$WORK/stderr" ]; then
    echo "program stderr:"
    sed 's/^/  | /' "$WORK/stderr"
fi
finish
