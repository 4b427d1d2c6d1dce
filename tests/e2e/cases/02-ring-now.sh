# "Ring Now" rings: the window blinks and the sound loops until the large "Stop"; afterwards the window
# stays shown and silent. The sound's libraries (libSDL2 and those it brings in) are loaded only at the
# ring, and the shown window has loaded neither Qt's image-format plugins nor Qt Network. Each time the
# blinking shows the window, it shows the whole window as it was drawn, not an empty or stale one.
CASE_WM=icewm

run_case() {
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    program_maps '/libQt6Widgets' || fail "the program's memory map cannot be read"
    ! program_maps '/libSDL2[^/]*\.so' || fail "libSDL2 is loaded before the first ring"
    ! program_maps "/$SOUND_PLUGIN\$" || fail "the sound plugin is loaded before the first ring"
    log "neither libSDL2 nor the sound plugin is loaded before the first ring"
    # The window paints itself within the second after it shows.
    holds 1 eval '! program_maps "/imageformats/|/libQt6Network"' ||
        fail "the shown window loaded what it does not need: $(grep -Eo '[^/ ]*(imageformats/[^ ]*|libQt6Network[^ ]*)' "/proc/$APP_PID/maps" | sort -u | tr '\n' ' ')"
    log "neither an image-format plugin nor Qt Network is loaded while the window shows"
    window_picture "$MAIN_WIN" "$CASE_DIR/before-ring.png" || fail "no picture of the window"

    local before
    before=$(audio_size)
    click_control "$MAIN_WIN" ring-now
    observe_blinking "$MAIN_WIN" 6
    wait_for_sound_after "$before"
    program_maps "/$SOUND_PLUGIN\$" || fail "the sound plays, but the sound plugin is not loaded"
    program_maps '/libSDL2[^/]*\.so' || fail "the sound plays, but libSDL2 is not loaded"
    log "the ring loaded the sound plugin and libSDL2"
    expect_shown_on_top "$MAIN_WIN"
    # Only the clock's labels change between the two pictures; a window shown empty, black or half drawn
    # differs in most of its pixels.
    drawn_in_shown_half "$MAIN_WIN" "$CASE_DIR/before-ring.png" "$CASE_DIR/shown-half.png"
    log "a shown half shows the whole window as drawn: $DIFFERING pixels differ (the clock's labels)"

    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1.5
    expect_silence
    log "the large Stop ended the ringing"

    close_main_window
    expect_exit_0
}
