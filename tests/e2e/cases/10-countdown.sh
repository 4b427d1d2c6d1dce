# The stop watch: "Start" with a length of 2 seconds rings when the time is up; the large "Stop" ends the
# ringing, and the length stays in its field.
CASE_WM=icewm

run_case() {
    write_settings <<EOT
[START-UP]
CountDownTimer=2
EOT
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"

    local before
    before=$(audio_size)
    click_control "$MAIN_WIN" start
    observe_blinking "$MAIN_WIN" 10
    wait_for_sound_after "$before"

    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1.5
    expect_silence

    close_main_window
    expect_exit_0
    expect_setting CountdownTimer 2
}
