#!/usr/bin/env bash
# shellcheck disable=SC2317  # cleanup, catches_sigterm, has_ended and the pollers run through trap and poll
# The Debian package, as a user gets it.
#
#   tests/install/run.sh BUILD_DIRECTORY
#
# Builds the package from the build (cpack), checks it with lintian and its file list, then installs it
# with apt-get and checks what the user meets: the program on PATH, its manual pages, the desktop entry and
# the AppStream metadata as the validators read them, the wake helper in libexec with its capability (and
# working for an ordinary user), the installed program started, ended with SIGTERM, keeping its settings
# per user and starting its helper from libexec, and a ring played through the installed sound plugin.
# Last, `apt-get remove` and then `apt-get purge` must leave the system's files as they were before the
# installation. The build's own program is checked to find its helper beside itself.
#
# Installs and removes a system package, so it runs as root (as CI does), one run at a time, and refuses to
# touch a zorvo-alarm-clock package that is installed already.

set -u

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BUILD_DIRECTORY" >&2
    exit 2
fi
BUILD=$(realpath "$1")
NAME=zorvo-alarm-clock
APP_ID=org.zorvo.AlarmClock
HELPER=/usr/libexec/$NAME/$NAME-wake
PLUGIN=/usr/lib/$NAME/$NAME-sdl-audio.so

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
indented() { sed 's/^/  | /' "$@"; }

[ "$(id -u)" -eq 0 ] || {
    echo "$0: installs a package: run as root" >&2
    exit 1
}
# Two runs at once would install and remove the same package under each other.
exec 9>/tmp/zorvo-alarm-clock-install-test.lock
if ! flock -w 900 9; then
    echo "$0: another run of this test still holds /tmp/zorvo-alarm-clock-install-test.lock" >&2
    exit 1
fi
if dpkg-query -W -f='${db:Status-Status}' "$NAME" 2>/dev/null | grep -qvx 'not-installed'; then
    echo "$0: the package $NAME is installed already; this test installs and removes it: remove it first" >&2
    exit 1
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorvo-install.XXXXXX") || exit 1
chmod 755 "$WORK"
APP_PID=""
INSTALLED=no
cleanup() {
    if [ -n "$APP_PID" ]; then
        kill -KILL "$APP_PID" 2>/dev/null
        wait "$APP_PID" 2>/dev/null
    fi
    if [ "$INSTALLED" = yes ]; then
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq "$NAME" >/dev/null 2>&1
    fi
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

# The files that a package could leave behind: everything but the logs, the scratch and the package
# lists, and /usr/local, which no package may write.
system_files() {
    find /usr /etc /opt /var -xdev \( -path /usr/local -o -path /var/log -o -path /var/tmp -o -path /var/cache \
        -o -path /var/lib/apt/lists \) -prune -o -print 2>/dev/null | LC_ALL=C sort
}

# ---- The package and lintian -----------------------------------------------------------------------------
if ! cpack -G DEB -B "$WORK/package" --config "$BUILD/CPackConfig.cmake" >"$WORK/cpack.log" 2>&1; then
    indented "$WORK/cpack.log"
    verdict no "" "cpack could not build the package"
    finish
fi
deb=$(find "$WORK/package" -maxdepth 1 -name "${NAME}_*.deb")
verdict "$(yes_if test "$(wc -w <<<"$deb")" -eq 1)" "cpack built $(basename "$deb")" "cpack built no one .deb: '$deb'"
[ -f "$deb" ] || finish

# Errors and warnings fail; the package's own overrides, each with its reason, are the only exceptions.
lintian --display-info --pedantic --show-overrides "$deb" >"$WORK/lintian.log" 2>&1
indented "$WORK/lintian.log"
verdict "$(yes_if test -z "$(grep -E '^[EW]: ' "$WORK/lintian.log")")" "lintian finds no error and no warning" \
    "lintian: $(grep -E '^[EW]: ' "$WORK/lintian.log" | tr '\n' ' ')"

control=$(dpkg-deb -f "$deb")
problems=""
for field in Package Version Architecture Maintainer Installed-Size Depends Section Priority Homepage; do
    grep -q "^$field: ." <<<"$control" || problems="$problems no $field;"
done
# dpkg-shlibdeps worked out the libraries' packages.
grep -q '^Depends: .*libqt6widgets6' <<<"$control" || problems="$problems Depends lacks libqt6widgets6;"
# A one-line summary, then a paragraph.
[ "$(sed -n '/^Description:/,$p' <<<"$control" | grep -c '^ ')" -ge 2 ] || problems="$problems no long description;"
verdict "$(yes_if test -z "$problems")" "the control fields" "the control fields:$problems"$'\n'"$control"

# Exactly these files, with these modes: a missing one or a stray one is a fault.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print substr($1, 2), $6 }' | LC_ALL=C sort >"$WORK/files"
LC_ALL=C sort >"$WORK/files-expected" <<EOF
rwxr-xr-x /usr/bin/$NAME
rwxr-xr-x $HELPER
rw-r--r-- $PLUGIN
rw-r--r-- /usr/share/applications/$APP_ID.desktop
rw-r--r-- /usr/share/metainfo/$APP_ID.metainfo.xml
rw-r--r-- /usr/share/doc/$NAME/changelog.gz
rw-r--r-- /usr/share/doc/$NAME/copyright
rw-r--r-- /usr/share/icons/hicolor/16x16/apps/$NAME.png
rw-r--r-- /usr/share/icons/hicolor/32x32/apps/$NAME.png
rw-r--r-- /usr/share/icons/hicolor/48x48/apps/$NAME.png
rw-r--r-- /usr/share/icons/hicolor/128x128/apps/$NAME.png
rw-r--r-- /usr/share/icons/hicolor/scalable/apps/$NAME.svg
rw-r--r-- /usr/share/lintian/overrides/$NAME
rw-r--r-- /usr/share/man/man1/$NAME.1.gz
rw-r--r-- /usr/share/man/man8/$NAME-wake.8.gz
EOF
verdict "$(yes_if cmp -s "$WORK/files" "$WORK/files-expected")" "the package holds exactly its files" \
    "the package's files differ from the expected (< found, > expected): $(diff "$WORK/files" "$WORK/files-expected" | grep '^[<>]' | tr '\n' ' ')"

# ---- Installed -----------------------------------------------------------------------------------------
system_files >"$WORK/system-before"
export DEBIAN_FRONTEND=noninteractive
if ! apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$deb" >"$WORK/apt.log" 2>&1; then
    indented "$WORK/apt.log"
    verdict no "" "apt-get install $(basename "$deb")"
    finish
fi
INSTALLED=yes
verdict yes "apt-get install $(basename "$deb")"
dpkg-query -L "$NAME" | LC_ALL=C sort >"$WORK/installed"

verdict "$(yes_if test "$(command -v "$NAME")" = "/usr/bin/$NAME")" "the program is on PATH as /usr/bin/$NAME" \
    "'command -v $NAME' says '$(command -v "$NAME")'"

# Only the helper holds a capability, and it holds just the one.
caps=$(xargs getcap <"$WORK/installed" 2>/dev/null)
verdict "$(yes_if test "$caps" = "$HELPER cap_wake_alarm=ep")" "the helper alone has cap_wake_alarm: $caps" \
    "getcap on the package's files says: '$caps'"

# The right works for an ordinary user: as nobody, the helper sets its wake-up alarm (a timerfd on
# CLOCK_REALTIME_ALARM, clock 8) and waits, where without it it would exit at once with status 3.
setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all "$HELPER" "$(($(date +%s) + 3600))" \
    2>"$WORK/helper.err" &
helper_pid=$!
holds_alarm() { grep -qsx 'clockid: 8' /proc/"$helper_pid"/fdinfo/*; }
poll 10 holds_alarm
verdict "$(yes_if holds_alarm)" "the helper, run by nobody, holds a wake-up alarm" \
    "the helper run by nobody holds no wake-up alarm: $(tr '\n' ' ' <"$WORK/helper.err")"
kill -TERM "$helper_pid" 2>/dev/null
wait "$helper_pid" 2>/dev/null

# The manual pages are found by name and render without a warning.
for page in "1 $NAME" "8 $NAME-wake"; do
    read -r section title <<<"$page"
    # shellcheck disable=SC2086  # the section and the name are two words
    MANWIDTH=80 man --warnings "$section" "$title" >"$WORK/man.out" 2>"$WORK/man.err"
    verdict "$(yes_if test ! -s "$WORK/man.err" -a "$(grep -c -e '^NAME' -e '^EXIT STATUS' "$WORK/man.out")" -eq 2)" \
        "man $section $title renders without a warning" \
        "man $section $title: $(head -c 600 "$WORK/man.err" "$WORK/man.out" | tr '\n' ' ')"
done

# Debian 12's desktop-file-validate (0.26) is older than the SingleMainWindow key and calls it an
# extension; that one message is allowed, nothing else.
desktop=/usr/share/applications/$APP_ID.desktop
problems=""
for line in "Type=Application" "Name=Zorvo's Alarm Clock" "Exec=$NAME" "Icon=$NAME" "Categories=Utility;Clock;" \
    "SingleMainWindow=true"; do
    grep -qxF "$line" "$desktop" || problems="$problems no '$line';"
done
grep -q '^Keywords=.' "$desktop" || problems="$problems no Keywords;"
desktop-file-validate "$desktop" 2>&1 | grep -v 'key "SingleMainWindow" in group "Desktop Entry", but keys extending' \
    >"$WORK/validate.log"
[ -s "$WORK/validate.log" ] && problems="$problems desktop-file-validate: $(tr '\n' ' ' <"$WORK/validate.log")"
verdict "$(yes_if test -z "$problems")" "the desktop entry $desktop" "the desktop entry $desktop:$problems"

# Without the network: the homepage and screenshot addresses are not fetched.
metainfo=/usr/share/metainfo/$APP_ID.metainfo.xml
appstreamcli validate --pedantic --no-net --no-color "$metainfo" >"$WORK/appstream.log" 2>&1
appstream_status=$?
indented "$WORK/appstream.log"
verdict "$(yes_if test "$appstream_status" -eq 0 -a -z "$(grep -E '^[EW]: ' "$WORK/appstream.log")")" \
    "appstreamcli validate --pedantic: no error, no warning" "appstreamcli validate failed (status $appstream_status)"
verdict "$(yes_if grep -qF "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo")" \
    "the AppStream metadata launches $APP_ID.desktop" "the AppStream metadata does not launch $APP_ID.desktop"

# ---- The installed program ------------------------------------------------------------------------------
mkdir -p "$WORK/home" "$WORK/config"
mkdir -m 700 "$WORK/runtime"
# start_program PROGRAM [ARGUMENTS...] starts it in the test's own home, on Qt's offscreen platform, with
# SDL's disk driver writing what it plays to $WORK/audio.raw.
start_program() {
    HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/runtime QT_QPA_PLATFORM=offscreen \
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$WORK/audio.raw "$@" >"$WORK/stdout" 2>>"$WORK/stderr" &
    APP_PID=$!
}
# It is ready once its SIGTERM handler is in place: from then on the signal runs the close path instead
# of killing it.
catches_sigterm() {
    local mask
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$APP_PID/status" 2>/dev/null)
    [ -n "$mask" ] && (((0x$mask >> 14) & 1))
}
# A child that has ended stays a zombie until it is waited for.
has_ended() { ! kill -0 "$APP_PID" 2>/dev/null || grep -q '^State:[[:space:]]*Z' "/proc/$APP_PID/status"; }
stop_program() {
    poll 30 catches_sigterm && kill -TERM "$APP_PID"
    poll 30 has_ended || kill -KILL "$APP_PID"
    wait "$APP_PID"
    APP_PID=""
}
# The program's children that run HELPER.
helper_children() {
    local child
    # shellcheck disable=SC2013  # the file is one line of words
    for child in $(cat /proc/"$APP_PID"/task/*/children 2>/dev/null); do
        [ "$(readlink "/proc/$child/exe")" = "$1" ] && echo "$child"
    done
}
# An alarm armed for the first of January next year, in SETTINGS.
write_armed_settings() {
    mkdir -p "$(dirname "$1")"
    printf '[START-UP]\r\nHours=7\r\nMinutes=30\r\nDate=%s-01-01\r\nAlarmOn=1\r\n' "$(($(date +%Y) + 1))" >"$1"
}

program=/usr/bin/$NAME
settings=$WORK/config/$NAME/AlarmClock.INI
write_armed_settings "$settings"
start_program "$program"
if ! poll 30 catches_sigterm; then
    if has_ended; then
        verdict no "" "the installed program ended at start-up"
    else
        verdict no "" "the installed program did not come up within 30 s"
    fi
    indented "$WORK/stderr"
    finish
fi
running=$(readlink "/proc/$APP_PID/exe")
verdict "$(yes_if test "$running" = "$program")" "the installed program starts" \
    "the running program is $running, not $program"
has_installed_helper() { [ -n "$(helper_children "$HELPER")" ]; }
poll 30 has_installed_helper
verdict "$(yes_if has_installed_helper)" "the armed clock runs its helper $HELPER" \
    "the armed clock runs no $HELPER; its stderr: $(tr '\n' ' ' <"$WORK/stderr")"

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
verdict "$(yes_if grep -qs $'^AlarmOn=1 *\r$' "$settings")" \
    "it kept its settings in \$XDG_CONFIG_HOME/$NAME/AlarmClock.INI" \
    "no armed alarm saved at \$XDG_CONFIG_HOME/$NAME/AlarmClock.INI; that directory holds: $(cd "$WORK/config" && find . | tr '\n' ' ')"
verdict "$(yes_if test ! -e "$WORK/home/.config")" "nothing went to ~/.config while XDG_CONFIG_HOME is set" \
    "the program wrote under ~/.config: $(cd "$WORK/home" && find . | tr '\n' ' ')"

# Started with a command line it rings at once, loading the installed plugin then.
rm -f "$settings"
has_sound() { [ -s "$WORK/audio.raw" ] && [ "$(tr -d '\000' <"$WORK/audio.raw" | head -c 1 | wc -c)" -gt 0 ]; }
maps_plugin() { grep -qF "$PLUGIN" "/proc/$APP_PID/maps" 2>/dev/null; }
start_program "$program" ring
poll 30 has_sound
verdict "$(yes_if has_sound)" "a ring plays its sound" "no sound was written within 30 s of a ring"
verdict "$(yes_if maps_plugin)" "the ring loaded the installed sound plugin $PLUGIN" \
    "the ringing program has not mapped $PLUGIN"
stop_program

# ---- The build's program finds its helper beside itself ---------------------------------------------------
# A copy of the build's program and helper in a folder of their own, as in a build tree.
mkdir "$WORK/build-copy"
cp "$BUILD/$NAME" "$BUILD/$NAME-wake" "$WORK/build-copy/"
write_armed_settings "$WORK/build-copy/AlarmClock.INI"
start_program "$WORK/build-copy/$NAME"
has_beside_helper() { [ -n "$(helper_children "$WORK/build-copy/$NAME-wake")" ]; }
poll 30 has_beside_helper
verdict "$(yes_if has_beside_helper)" "the build's program runs the helper beside itself" \
    "the build's program runs no $WORK/build-copy/$NAME-wake; its stderr: $(tr '\n' ' ' <"$WORK/stderr")"
stop_program

# ---- Remove, then purge -----------------------------------------------------------------------------------
if apt-get -o DPkg::Lock::Timeout=600 remove -y "$NAME" >"$WORK/apt.log" 2>&1; then
    left=$(while read -r path; do [ -f "$path" ] || [ -L "$path" ] && echo "$path"; done <"$WORK/installed")
    verdict "$(yes_if test -z "$left")" "apt-get remove takes away every file of the package" \
        "after apt-get remove these are left: $(tr '\n' ' ' <<<"$left")"
else
    indented "$WORK/apt.log"
    verdict no "" "apt-get remove $NAME"
fi
if apt-get -o DPkg::Lock::Timeout=600 purge -y "$NAME" >"$WORK/apt.log" 2>&1; then
    INSTALLED=no
    system_files >"$WORK/system-after"
    added=$(LC_ALL=C comm -13 "$WORK/system-before" "$WORK/system-after")
    verdict "$(yes_if test -z "$added")" "after apt-get purge the system's files are as before the installation" \
        "after apt-get purge these are new: $(tr '\n' ' ' <<<"$added")"
    verdict "$(yes_if test "$(dpkg-query -W -f='${db:Status-Status}' "$NAME" 2>/dev/null)" != installed)" \
        "dpkg no longer knows the package as installed" "dpkg still has $NAME installed"
else
    indented "$WORK/apt.log"
    verdict no "" "apt-get purge $NAME"
fi

if [ -s "$WORK/stderr" ]; then
    echo "program stderr:"
    indented "$WORK/stderr"
fi
finish
