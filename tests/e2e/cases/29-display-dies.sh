# The display dies under the clock (an X server or Xwayland that crashes): the program ends at once, with no
# close. What the user set just before is already in the settings file, and the autostart entry for the
# armed alarm is there, so the next login brings the alarm back. The case runs on an X server of its own,
# which it kills.
CASE_WM=none

OWN_XVFB_PID=""

stop_own_xvfb() {
    stop_leftover_program
    [ -n "$OWN_XVFB_PID" ] && kill -KILL "$OWN_XVFB_PID" 2>/dev/null
    return 0
}

own_xvfb() {
    local display_file=$CASE_DIR/display
    : >"$display_file"
    Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >"$CASE_DIR/xvfb.log" 2>&1 &
    OWN_XVFB_PID=$!
    echo "$OWN_XVFB_PID" >>"$E2E_WORK/pids"
    trap stop_own_xvfb EXIT
    wait_for 20 "the case's Xvfb to give its display" test -s "$display_file"
    DISPLAY=:$(head -n 1 "$display_file")
    export DISPLAY
    wait_for 10 "Xvfb on $DISPLAY to answer" eval 'xdpyinfo >/dev/null 2>&1'
}

settings_say_armed() { [ -f "$(settings_file)" ] && [ "$(setting_value AlarmOn)" = 1 ]; }

run_case() {
    own_xvfb
    # An alarm a day ahead, not yet armed.
    local alarm
    alarm=$(($(date +%s) + 86400))
    write_settings <<EOT
[START-UP]
Hours=$(date -d "@$alarm" +%-H)
Minutes=$(date -d "@$alarm" +%-M)
Date=$(date -d "@$alarm" +%F)
AlarmOn=0
EOT
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    click_control "$MAIN_WIN" AlarmOn
    wait_for 10 "the settings file to say AlarmOn=1 with the window still open" settings_say_armed
    log "the settings file says AlarmOn=1 $(program_running && echo 'while the clock runs')"

    { kill -KILL "$OWN_XVFB_PID" && wait "$OWN_XVFB_PID"; } 2>/dev/null
    poll 10 eval '! program_running' || fail "the program did not end within 10s of its display's death"
    wait "$APP_PID"
    log "the program ended with status $? when its display died"
    APP_PID=""

    expect_setting AlarmOn 1
    expect_setting Date "$(date -d "@$alarm" +%F)"
    expect_crlf_lines
    expect_valid_autostart_entry
    grep -qxF 'X-Zorvo-Written-By=zorvo-alarm-clock' "$(autostart_entry)" ||
        fail "the entry lacks the clock's own key: $(cat "$(autostart_entry)")"
    log "the armed alarm and its autostart entry outlived the display"
}
