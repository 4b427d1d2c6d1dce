# Without any window manager (and so without a tray) the program still works: a minimise request, which
# nobody carries out, leaves the window shown and reachable; ringing blinks and stops; SIGTERM ends it.
CASE_WM=none

run_case() {
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"

    xdotool windowminimize "$MAIN_WIN"
    stays_viewable "$MAIN_WIN" 1.5
    only_shown_windows "$MAIN_WIN" || fail "without a tray the program shows a window besides its main window"
    log "after the minimise request the window is still shown, and no other"

    local before
    before=$(audio_size)
    click_control "$MAIN_WIN" ring-now
    observe_blinking "$MAIN_WIN" 6
    wait_for_sound_after "$before"
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1.5
    expect_silence

    kill -TERM "$APP_PID"
    expect_exit_0
    expect_setting AlarmOn 0
}
