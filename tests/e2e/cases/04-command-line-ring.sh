# Any command-line text makes the program ring at start-up; closing the window while it rings ends the
# program cleanly and saves the settings, with "Alarm On" as the settings had it.
CASE_WM=icewm

run_case() {
    # An armed alarm far in the future: the command-line ring must not disarm it.
    write_settings <<EOT
[START-UP]
CountDownTimer=45
Date=2030-03-02
AlarmOn=1
EOT
    start_program ring
    find_main_window
    observe_blinking "$MAIN_WIN" 6
    wait_for_sound_after 0
    expect_shown_on_top "$MAIN_WIN"

    close_main_window
    expect_exit_0
    expect_crlf_lines
    expect_setting AlarmOn 1
    expect_setting CountdownTimer 45
    expect_setting Date 2030-03-02
    log "closing while ringing saved the settings"
}
