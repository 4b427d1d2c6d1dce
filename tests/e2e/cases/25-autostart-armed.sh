# A clock closed with its alarm armed for a moment ahead leaves an autostart entry for the next login. The
# entry is valid, and its Exec, run as a desktop session runs it, starts the same program, which loads the
# same settings file and rings the alarm. The program's folder has a name that Exec must quote (a blank, a
# quote, a dollar sign and parentheses). The ring disarms the alarm, so the second close removes the entry.
CASE_WM=icewm

run_case() {
    local folder="$CASE_DIR/Ann's \$clock (2)" alarm
    mv "$CASE_DIR/app" "$folder"
    ln -s "$folder" "$CASE_DIR/app"

    # The alarm's minute starts 35 s from now: time enough to start and close the clock before it.
    pin_local_second 25
    alarm=$(next_minute_start)
    write_armed_alarm "$alarm"
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    close_main_window
    expect_exit_0
    (($(date +%s) < alarm)) || fail "the clock closed only after the alarm moment; the machine is too slow for this case"
    expect_valid_autostart_entry
    grep -qxF 'X-Zorvo-Written-By=zorvo-alarm-clock' "$(autostart_entry)" ||
        fail "the entry lacks the clock's own key: $(cat "$(autostart_entry)")"

    launch_desktop_entry "$(autostart_entry)"
    [ "$(readlink "/proc/$APP_PID/exe")" = "$folder/zorvo-alarm-clock" ] ||
        fail "the entry started $(readlink "/proc/$APP_PID/exe"), not $folder/zorvo-alarm-clock"
    wait_viewable "$MAIN_WIN"
    log "waiting for the alarm at $(date -d "@$alarm" +%T)"
    local deadline=$((alarm + 30 - $(date +%s)))
    observe_blinking "$MAIN_WIN" "$deadline"
    (($(date +%s) > alarm)) || fail "the clock rang before its alarm moment"
    log "the clock started by the entry rang the armed alarm"

    click_control_in_blinking_window "$MAIN_WIN" big-stop
    close_main_window
    expect_gone
    expect_setting AlarmOn 0
    [ ! -e "$(autostart_entry)" ] || fail "the entry is still there after a close with the alarm rung"
    log "the close after the ring removed the entry"
}
