# In a desktop session, the session manager's save requests (a checkpoint, a logout that is then
# cancelled) store the settings the window shows and leave the clock running with its window; only the
# end of the session closes it, and that close saves too. The session manager is tests/e2e/SessionManager.cpp.
CASE_WM=icewm

SM_PID=""

start_session_manager() {
    local tool=${E2E_SESSION_MANAGER:-$(dirname "$E2E_PROGRAM")/tests/e2e-session-manager}
    [ -x "$tool" ] || fail "no session manager at '$tool': build the target e2e-session-manager and set E2E_SESSION_MANAGER"
    mkfifo "$CASE_DIR/session-in"
    "$tool" <"$CASE_DIR/session-in" >"$CASE_DIR/session-log" 2>&1 &
    SM_PID=$!
    exec {SESSION_IN}>"$CASE_DIR/session-in"
    wait_for 5 "the session manager to listen" grep -q '^listening ' "$CASE_DIR/session-log"
    SESSION_ADDRESS=$(sed -n 's/^listening //p' "$CASE_DIR/session-log")
    log "session manager (pid $SM_PID) at $SESSION_ADDRESS"
}

stop_session_manager() {
    [ -n "$SM_PID" ] || return 0
    exec {SESSION_IN}>&-
    poll 5 eval "! kill -0 $SM_PID 2>/dev/null" || kill -KILL "$SM_PID" 2>/dev/null
    SM_PID=""
}

session_says() { grep -c "^$1" "$CASE_DIR/session-log"; }

# session REQUEST sends a request to the program, as the desktop session would.
session() {
    echo "$1" >&"$SESSION_IN"
    log "session: $1"
}

# wait_for_save N: the program has answered N save requests in all, the last one with success.
wait_for_save() {
    wait_for 10 "answer $1 to a save request" eval "[ \$(session_says save-yourself-done) -ge $1 ]"
    [ "$(grep '^save-yourself-done' "$CASE_DIR/session-log" | tail -1)" = "save-yourself-done 1" ] ||
        fail "the program answered the save request with failure"
}

# The user writes an hour into the window.
type_hour() {
    click_control "$MAIN_WIN" hour-field
    xdotool type --delay 50 "$1"
    log "typed the hour $1"
}

# The whole settings file, byte for byte, with the hour given and the other values as written at start.
expected_settings() {
    printf '[START-UP]\r\n'
    printf 'SoundFile=%-200s\r\n' 'C:\Windows\Media\Chord.wav'
    printf 'CountdownTimer=%-200s\r\n' 45
    printf 'Hours=%-200s\r\n' "$1"
    printf 'Minutes=%-200s\r\n' 30
    printf 'Date=%-200s\r\n' 2030-03-02
    printf 'AlarmOn=%-200s\r\n' 0
}

expect_saved_hour() {
    cmp -s <(expected_settings "$1") "$(settings_file)" ||
        fail "the settings file does not hold the window's values with Hours=$1: Hours holds '$(setting_value Hours)'"
    log "the settings file holds the window's values (Hours=$1)"
}

running_and_shown() { program_running && is_viewable "$MAIN_WIN"; }

run_case() {
    trap 'stop_leftover_program; stop_session_manager' EXIT
    write_settings <<'EOT'
[START-UP]
SoundFile=C:\Windows\Media\Chord.wav
CountdownTimer=45
Hours=7
Minutes=30
Date=2030-03-02
AlarmOn=0
EOT
    start_session_manager
    CASE_ENV=(SESSION_MANAGER="$SESSION_ADDRESS")
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    wait_for 10 "the program to join the session" grep -q '^registered' "$CASE_DIR/session-log"
    local saves=0

    type_hour 9
    session checkpoint
    wait_for_save $((saves += 1))
    expect_saved_hour 9
    holds_for 2 "the program running with its window after the checkpoint" running_and_shown
    log "a checkpoint saved the settings and the clock runs on"

    type_hour 10
    session logout
    wait_for_save $((saves += 1))
    expect_saved_hour 10
    session cancel
    holds_for 2 "the program running with its window after the cancelled logout" running_and_shown
    log "a cancelled logout saved the settings and the clock runs on"

    # The end of the session without a save request first, as when the session manager forces it: the
    # close's own save stores the hour typed last.
    type_hour 11
    session die
    expect_exit_0
    expect_saved_hour 11
    wait_for 5 "the program to leave the session" grep -q '^closed' "$CASE_DIR/session-log"
    log "the end of the session closed the clock with its settings saved"
}
