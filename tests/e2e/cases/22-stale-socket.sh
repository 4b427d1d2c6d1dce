# A clock killed with SIGKILL leaves its socket file in the runtime directory. The next start must not
# take it for a running clock: it starts, listens in its turn (a further start with text rings it), and
# removes the socket when it closes.
CASE_WM=icewm

FIRST_PID=""

clock_sockets() { find "$E2E_WORK/runtime" -maxdepth 1 -type s -name 'zorvo-alarm-clock-*' | sort; }

stop_both() {
    stop_leftover_program
    APP_PID=$FIRST_PID
    stop_leftover_program
}

run_case() {
    trap stop_both EXIT
    local before socket
    before=$(clock_sockets)
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    socket=$(comm -13 <(echo "$before") <(clock_sockets))
    if [ -z "$socket" ] || [ "$(wc -l <<<"$socket")" -ne 1 ]; then
        fail "the clock made no socket of its own in the runtime directory"
    fi
    log "the clock listens on $socket"
    kill -KILL "$APP_PID"
    wait "$APP_PID" 2>/dev/null
    APP_PID=""
    [ -S "$socket" ] || fail "the killed clock left no socket behind, so there is nothing to test"
    log "killed the clock with SIGKILL; its socket is left behind"

    start_program
    FIRST_PID=$APP_PID
    find_main_window
    wait_viewable "$MAIN_WIN"
    log "the next start runs"

    local sound
    sound=$(audio_size)
    start_program ring
    expect_exit_0 10
    APP_PID=$FIRST_PID
    observe_blinking "$MAIN_WIN" 6
    wait_for_sound_after "$sound"
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1.5
    log "it listens: a further start with text made it ring"

    close_main_window
    expect_exit_0
    [ ! -e "$socket" ] || fail "the socket is left behind after the clock closed"
    log "the close removed the socket"
}
