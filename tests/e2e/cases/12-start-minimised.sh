# A window rule starts the clock minimised, so its window goes to the tray before it has ever been shown.
# The alarm armed in the settings must still ring. (icewm applies the rule again each time a blink maps the
# window, so the blinking itself is not watched here.)
CASE_WM=icewm-start-minimized

run_case() {
    # The local clock is pinned 10 s before a whole minute, so the alarm comes due soon after the start.
    pin_local_second 50
    local alarm
    alarm=$(next_minute_start 5)
    write_armed_alarm "$alarm"

    start_program
    find_main_window
    wait_one_tray_icon
    is_viewable "$MAIN_WIN" && fail "the window rule did not start the program minimised"
    (($(date +%s) < alarm)) || fail "the program reached the tray only after the alarm moment; the machine is too slow for this case"
    log "started minimised into the tray at $(date +%T), waiting for the alarm"

    # Minimised, the alarm is checked every 20 s, so the ring comes within 20 s of the moment.
    wait_for 90 "the alarm to ring and bring the window back" is_viewable "$MAIN_WIN"
    (($(date +%s) >= alarm)) || fail "the alarm rang at $(date +%T), before its moment"
    log "the window came back at $(date +%T)"
    wait_for_sound_after 0
    # The rule keeps sending the blinking window back to the tray, so the close comes as a signal.
    kill -TERM "$APP_PID"
    expect_exit_0
    expect_setting AlarmOn 0
}
