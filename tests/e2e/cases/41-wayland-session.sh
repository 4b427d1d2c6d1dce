# A Wayland session: Weston (headless) with Xwayland. The program, started with command-line text, runs
# through Xwayland, shows its window and rings at once; "Stop", pressed through its accessibility action,
# ends the blinking and the sound; the program goes on running and a later SIGTERM closes it cleanly,
# saving its settings. Clicks injected into Xwayland (XTEST) were seen to crash Xwayland itself, so
# nothing here injects input: the window is only looked at from outside.
CASE_WM=none

WESTON_PID=""
WESTON_SOCKET=""
WESTON_RUNTIME=""

weston_log() { echo "$CASE_DIR/weston.log"; }

# Weston says in its log on which display number its Xwayland listens; it starts Xwayland for the first
# X client that connects.
xwayland_display() { sed -n 's/.*xserver listening on display \(:[0-9][0-9]*\).*/\1/p' "$(weston_log)" | head -n 1; }
weston_ready() { [ -n "$(xwayland_display)" ] || ! kill -0 "$WESTON_PID" 2>/dev/null; }

start_weston() {
    WESTON_RUNTIME=$CASE_DIR/wayland-runtime
    WESTON_SOCKET=wayland-zorvo-$$
    mkdir -m 700 "$WESTON_RUNTIME"
    mkdir -p "$CASE_DIR/weston-config"
    XDG_RUNTIME_DIR=$WESTON_RUNTIME XDG_CONFIG_HOME=$CASE_DIR/weston-config \
        weston --backend=headless-backend.so --xwayland --socket="$WESTON_SOCKET" --idle-time=0 \
        --log="$(weston_log)" >>"$CASE_DIR/weston.out" 2>&1 &
    WESTON_PID=$!
    echo "$WESTON_PID" >>"$E2E_WORK/pids"
    wait_for 20 "Weston to offer its Xwayland display" weston_ready
    kill -0 "$WESTON_PID" 2>/dev/null || {
        cat "$(weston_log)" "$CASE_DIR/weston.out" >&2
        fail "Weston ended at start-up"
    }
    DISPLAY=$(xwayland_display)
    export DISPLAY
    wait_for 20 "Xwayland on $DISPLAY to answer" eval 'xdpyinfo >/dev/null 2>&1'
    CASE_ENV+=(WAYLAND_DISPLAY="$WESTON_SOCKET" XDG_RUNTIME_DIR="$WESTON_RUNTIME" XDG_SESSION_TYPE=wayland)
    log "Weston (pid $WESTON_PID) on $WESTON_SOCKET, its Xwayland on $DISPLAY"
}

stop_weston() {
    [ -n "$WESTON_PID" ] || return 0
    kill -TERM "$WESTON_PID" 2>/dev/null
    poll 10 eval "! kill -0 $WESTON_PID 2>/dev/null" || kill -KILL "$WESTON_PID" 2>/dev/null
    WESTON_PID=""
}

run_case() {
    trap 'stop_leftover_program; stop_accessibility_bus; stop_weston' EXIT
    write_settings <<EOT
[START-UP]
Hours=6
Minutes=45
Date=2030-03-02
CountDownTimer=12
AlarmOn=1
EOT
    start_weston
    start_accessibility_bus
    start_program wake up
    find_main_window
    observe_blinking "$MAIN_WIN" 10
    wait_for_sound_after 0
    atspi_control window >/dev/null || fail "the program's window is not on the accessibility bus"

    press_control Command1
    wait_for 10 "the window to stop blinking after Stop" stopped_blinking "$MAIN_WIN"
    stays_viewable "$MAIN_WIN" 2
    expect_silence
    program_running || fail "the program ended after Stop"
    xdpyinfo >/dev/null 2>&1 || fail "Xwayland on $DISPLAY no longer answers"
    log "Stop ended the ringing; the window stays shown and the program runs"

    kill -TERM "$APP_PID"
    expect_exit_0
    expect_crlf_lines
    expect_setting Hours 6
    expect_setting Minutes 45
    expect_setting Date 2030-03-02
    expect_setting CountdownTimer 12
    expect_setting AlarmOn 1
    kill -0 "$WESTON_PID" 2>/dev/null || fail "Weston ended during the case"
}
