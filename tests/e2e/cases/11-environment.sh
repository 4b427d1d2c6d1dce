# The program starts and keeps its numbers and dates the same way in any environment: no HOME, a German
# locale (decimal comma), and a time zone with daylight saving. "Now" takes the hour of that zone.
CASE_WM=icewm
CASE_NO_HOME=1
CASE_ENV=(LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 TZ=America/New_York)

run_case() {
    locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' || fail "the de_DE.UTF-8 locale is not installed"
    write_settings <<EOT
[START-UP]
CountDownTimer=12.5
Hours=7
Minutes=30
Date=2030-03-02
AlarmOn=0
EOT
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    close_main_window
    expect_exit_0
    expect_setting CountdownTimer 12.5
    expect_setting Date 2030-03-02
    log "a decimal fraction and a date come back unchanged under de_DE.UTF-8 without HOME"

    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    click_control "$MAIN_WIN" now
    local hour before after
    before=$(TZ=America/New_York date +%-H)
    close_main_window
    expect_exit_0
    after=$(TZ=America/New_York date +%-H)
    hour=$(setting_value Hours)
    [ "$hour" = "$before" ] || [ "$hour" = "$after" ] ||
        fail "\"Now\" set the hour to $hour, expected New York's hour $before"
    expect_setting CountdownTimer 12.5
    log "\"Now\" took the hour of the TZ zone ($hour)"
}
