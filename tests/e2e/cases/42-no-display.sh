# Without an X11 display the program cannot run (its window-manager requests and tray need X11): in a
# pure Wayland session, with no display at all, or with a DISPLAY that nothing answers, it says so in one
# line that names the cause and ends with status 1, instead of Qt's abort. It leaves no settings file.
CASE_WM=none

# A display number that no X server answers, checked with xdpyinfo.
unanswered_display() {
    local n
    for n in $(seq 901 999); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        xdpyinfo -display ":$n" >/dev/null 2>&1 && continue
        echo ":$n"
        return 0
    done
    return 1
}

# without_display NAME EXPECTED_CAUSE ENV_ARGUMENT...: runs the program under env(1) with the arguments,
# which set or unset the display variables, and checks how it ends.
without_display() {
    local name=$1 cause=$2 status lines
    shift 2
    rm -f "$CASE_DIR/stderr" "$(settings_file)"
    timeout --kill-after=5 30 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        HOME="$CASE_DIR/home" XDG_CONFIG_HOME="$CASE_DIR/home/.config" XDG_RUNTIME_DIR="$E2E_WORK/runtime" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_WORK/no-session-bus" SDL_AUDIODRIVER=dummy \
        "$@" "$CASE_DIR/app/zorvo-alarm-clock" >"$CASE_DIR/stdout" 2>"$CASE_DIR/stderr"
    status=$?
    [ "$status" -eq 1 ] || fail "$name: the program ended with status $status, expected 1"
    lines=$(grep -c '' "$CASE_DIR/stderr")
    [ "$lines" -eq 1 ] || fail "$name: the program wrote $lines lines to standard error, expected one"
    grep -qF "zorvo-alarm-clock: no X11 display: $cause" "$CASE_DIR/stderr" ||
        fail "$name: the message does not say 'no X11 display: $cause'"
    grep -qF "Xwayland" "$CASE_DIR/stderr" || fail "$name: the message does not point to Xwayland"
    [ ! -e "$(settings_file)" ] || fail "$name: the program wrote a settings file"
    log "$name: status 1, $(cat "$CASE_DIR/stderr")"
}

run_case() {
    mkdir -p "$CASE_DIR/home"
    local free
    free=$(unanswered_display) || fail "found no display number that no X server answers"
    without_display "a pure Wayland session" "DISPLAY is not set" WAYLAND_DISPLAY=wayland-0
    without_display "no display at all" "DISPLAY is not set"
    without_display "the X11 platform asked for by name" "DISPLAY is not set" QT_QPA_PLATFORM=xcb
    without_display "a display that nobody answers" "cannot connect to DISPLAY=$free" DISPLAY="$free"
    without_display "a DISPLAY that names no display" "cannot connect to DISPLAY=/nowhere" DISPLAY=/nowhere
}
