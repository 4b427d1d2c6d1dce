# "Ring Now" rings: the window blinks and the sound loops until the large "Stop"; afterwards the window
# stays shown and silent.
CASE_WM=icewm

run_case() {
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"

    local before
    before=$(audio_size)
    click_control "$MAIN_WIN" ring-now
    observe_blinking "$MAIN_WIN" 6
    wait_for_sound_after "$before"
    expect_shown_on_top "$MAIN_WIN"

    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1.5
    expect_silence
    log "the large Stop ended the ringing"

    close_main_window
    expect_exit_0
}
