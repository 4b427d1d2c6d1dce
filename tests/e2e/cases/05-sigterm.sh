# SIGTERM closes the program as the window's close does: it exits with status 0 and saves its settings.
# With no settings file at start, the file written holds the section and the six keys, in order, with
# their defaults.
CASE_WM=icewm

expect_fresh_settings_file() {
    local keys
    expect_crlf_lines
    keys=$(sed 's/\r$//; s/=.*//' "$(settings_file)" | tr '\n' ' ')
    [ "$keys" = "[START-UP] SoundFile CountdownTimer Hours Minutes Date AlarmOn " ] ||
        fail "the new settings file holds the lines '$keys'"
    expect_setting SoundFile 'C:\Windows\Media\Chord.wav'
    expect_setting CountdownTimer 30
    expect_setting AlarmOn 0
}

# A field that holds the present hour, minute or day, which may have turned while the program ran.
expect_setting_one_of() {
    local key=$1 first=$2 second=$3 saved
    saved=$(setting_value "$key")
    [ "$saved" = "$first" ] || [ "$saved" = "$second" ] || fail "settings key $key holds '$saved', expected '$first'"
    expect_setting "$key" "$saved"
}

run_case() {
    local state hour minute day
    for state in shown ringing in-the-tray; do
        rm -f "$(settings_file)"
        hour=$(date +%-H) minute=$(date +%-M) day=$(date +%F)
        start_program
        find_main_window
        wait_viewable "$MAIN_WIN"
        # Only a minimised window has an icon; once the process has ended its windows are gone anyway,
        # so the icon is looked at while the program runs.
        case $state in
        shown)
            no_tray_icon || fail "the shown window has a tray icon"
            ;;
        ringing)
            click_control "$MAIN_WIN" ring-now
            observe_blinking "$MAIN_WIN" 6
            no_tray_icon || fail "the ringing window has a tray icon"
            ;;
        in-the-tray)
            xdotool windowminimize "$MAIN_WIN"
            wait_unmapped "$MAIN_WIN"
            wait_one_tray_icon
            ;;
        esac
        kill -TERM "$APP_PID"
        expect_exit_0
        [ -f "$(settings_file)" ] || fail "SIGTERM while $state saved no settings file"
        expect_fresh_settings_file
        expect_setting_one_of Hours "$hour" "$(date +%-H)"
        expect_setting_one_of Minutes "$minute" "$(date +%-M)"
        expect_setting_one_of Date "$day" "$(date +%F)"
        log "SIGTERM while $state: exit status 0, settings saved"
    done
}
