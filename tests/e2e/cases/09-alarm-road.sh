# The road of an alarm, twice. Armed from the settings with the window shown, it rings in the second
# second of the alarm minute, not before: the program rings when the present moment has passed the alarm
# moment by 1 to 59 whole seconds. Armed with the window minimised into the tray, the alarm comes due and
# rings: the window comes back (the icon goes), blinks and plays until the large "Stop"; the close saves
# the disarmed alarm.
CASE_WM=icewm

ALARM=""

# arm_alarm_in SECONDS: pins the local clock so that the next alarm minute starts SECONDS from now, and
# writes settings that arm the alarm for it. Sets ALARM to that moment (seconds since the epoch).
arm_alarm_in() {
    pin_local_second $((60 - $1))
    ALARM=$(next_minute_start)
    write_armed_alarm "$ALARM"
}

# ms_after_alarm MICROSECONDS: how far the moment lies after the alarm moment, in milliseconds.
ms_after_alarm() { echo $((($1 - ALARM * 1000000) / 1000)); }

stop_close_and_expect_disarmed() {
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1.5
    expect_silence
    close_main_window
    expect_exit_0
    expect_setting AlarmOn 0
    expect_setting Hours "$(date -d "@$ALARM" +%-H)"
    expect_setting Minutes "$(date -d "@$ALARM" +%-M)"
    log "the ring disarmed the alarm"
}

# With the window shown the alarm is checked five times a second. A ring hides the blinking window half
# a second after it starts, so a ring at second 1 or later hides it 1.5 s after the alarm moment at the
# earliest; a ring at second 0 would hide it before that.
ring_while_shown() {
    arm_alarm_in 15
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    local now after
    now=$(now_us)
    ((now < (ALARM - 1) * 1000000)) ||
        fail "the window was shown only $(ms_after_alarm "$now") ms after the alarm moment; it has 14 s to start"
    skip_window_events
    next_window_event_is hidden $(((ALARM + 62) * 1000000)) ||
        fail "the alarm did not ring within the alarm minute: the window never blinked"
    after=$(ms_after_alarm "$(now_us)")
    log "the blinking window was first hidden ${after} ms after the alarm moment"
    ((after >= 1400)) || fail "the alarm rang in second 0 of the alarm minute (the window blinked ${after} ms after the alarm moment; a ring at second 1 blinks after 1500 ms)"
    ((after < 5000)) || fail "the alarm rang late, ${after} ms after the alarm moment, though it is checked five times a second"
    expect_shown_on_top "$MAIN_WIN"
    stop_close_and_expect_disarmed
}

# Minimised, the alarm is checked every 20 s, so the ring comes at the first check from second 1 on.
ring_from_the_tray() {
    arm_alarm_in 25
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    xdotool windowminimize "$MAIN_WIN"
    wait_unmapped "$MAIN_WIN"
    wait_one_tray_icon
    local now before after
    now=$(now_us)
    ((now < ALARM * 1000000)) ||
        fail "the window was minimised only $(ms_after_alarm "$now") ms after the alarm moment; it has 25 s to start and minimise"
    before=$(audio_size)
    log "minimised into the tray at $(date +%T), waiting for the alarm"

    skip_window_events
    next_window_event_is shown $(((ALARM + 62) * 1000000)) || fail "the alarm did not ring and bring the window back within the alarm minute"
    after=$(ms_after_alarm "$(now_us)")
    log "the window came back ${after} ms after the alarm moment"
    ((after >= 1000)) || fail "the alarm rang in second 0 of the alarm minute (the window came back ${after} ms after the alarm moment)"
    ((after < 25000)) || fail "the alarm rang ${after} ms after the alarm moment, though it is checked every 20 s while minimised"
    wait_for 5 "the tray icon to go" no_tray_icon
    observe_blinking "$MAIN_WIN" 6
    wait_for_sound_after "$before"
    expect_shown_on_top "$MAIN_WIN"
    stop_close_and_expect_disarmed
}

run_case() {
    ring_while_shown
    ring_from_the_tray
}
