# The road of one alarm: armed from the settings, the window minimised into the tray, the alarm comes due
# and rings: the window comes back (the icon goes), blinks and plays until the large "Stop"; the close
# saves the disarmed alarm.
CASE_WM=icewm

run_case() {
    # While minimised the alarm is checked every 20 s; with the local clock at second 45 now, the alarm
    # minute starts in about 15 s, so the window can be minimised before it and the first check after
    # minimising falls inside it.
    pin_local_second 45
    local now alarm
    now=$(date +%s)
    alarm=$((now + 60 - $(date -d "@$now" +%-S)))
    ((alarm - now >= 12)) || alarm=$((alarm + 60))
    write_settings <<EOT
[START-UP]
Hours=$(date -d "@$alarm" +%-H)
Minutes=$(date -d "@$alarm" +%-M)
Date=$(date -d "@$alarm" +%F)
AlarmOn=1
EOT
    log "alarm set for $(date -d "@$alarm" '+%F %T')"

    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    xdotool windowminimize "$MAIN_WIN"
    wait_unmapped "$MAIN_WIN"
    wait_one_tray_icon
    (($(date +%s) < alarm)) || fail "the window was minimised only after the alarm moment; the machine is too slow for this case"
    local before
    before=$(audio_size)
    log "minimised into the tray at $(date +%T), waiting for the alarm"

    wait_for 60 "the alarm to ring and bring the window back" is_viewable "$MAIN_WIN"
    (($(date +%s) >= alarm)) || fail "the alarm rang at $(date +%T), before its moment"
    log "the window came back at $(date +%T)"
    wait_for 5 "the tray icon to go" no_tray_icon
    observe_blinking "$MAIN_WIN" 6
    wait_for_sound_after "$before"
    expect_shown_on_top "$MAIN_WIN"

    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1.5
    expect_silence

    close_main_window
    expect_exit_0
    expect_setting AlarmOn 0
    expect_setting Hours "$(date -d "@$alarm" +%-H)"
    expect_setting Minutes "$(date -d "@$alarm" +%-M)"
    log "the ring disarmed the alarm"
}
