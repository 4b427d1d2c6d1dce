# Without its sound plugin the clock still rings: the window blinks until "Stop", and standard error says in
# one line which plugin could not be loaded and why.
CASE_WM=icewm

run_case() {
    rm "$CASE_DIR/app/$SOUND_PLUGIN"
    start_program ring
    find_main_window
    observe_blinking "$MAIN_WIN" 6
    wait_for 5 "a line on standard error about the sound plugin" grep -q 'sound plugin' "$CASE_DIR/stderr"

    local lines
    lines=$(grep -c 'sound' "$CASE_DIR/stderr")
    [ "$lines" -eq 1 ] || fail "standard error has $lines lines about sound, expected one"
    grep -qF "$SOUND_PLUGIN: cannot open shared object file" "$CASE_DIR/stderr" ||
        fail "the line does not name the plugin and the reason"
    log "standard error: $(grep 'sound' "$CASE_DIR/stderr")"
    ! program_maps '/libSDL2[^/]*\.so' || fail "libSDL2 is loaded although the plugin is not"

    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1
    [ ! -e "$(audio_file)" ] || fail "the program wrote sound without its plugin"
    close_main_window
    expect_exit_0
}
