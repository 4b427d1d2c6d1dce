# "Ring Now" rings: the window blinks and the sound loops until the large "Stop"; afterwards the window
# stays shown and silent. The sound's libraries (libSDL2 and those it brings in) are loaded only at the
# ring, and the shown window has loaded neither Qt's image-format plugins nor Qt Network. Each time the
# blinking shows the window, it shows the whole window as it was drawn, not an empty or stale one.
CASE_WM=icewm

# window_picture WINDOW FILE: a picture of the window's client area.
window_picture() { import -window "$1" "$2" 2>/dev/null; }

# differing_pixels A B: how many pixels of two pictures differ beyond a 10 % fuzz.
differing_pixels() { compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1; }

# drawn_in_shown_half WINDOW REFERENCE FILE: waits for the blinking window to be shown and takes pictures of
# it while it stays shown, until one differs from REFERENCE in fewer than a twentieth of its pixels (only
# the clock's labels change). Qt copies its drawing in at the map's Expose, a moment after the map, so the
# first picture of a half may come too early; eight shown halves without such a picture fail.
drawn_in_shown_half() {
    local win=$1 reference=$2 file=$3 attempt look size
    size=$(identify -format '%w %h' "$reference")
    for attempt in 1 2 3 4 5 6 7 8; do
        skip_window_events
        next_window_event_is shown $(($(now_us) + 3000000)) || fail "the blinking window was not shown again"
        for look in 1 2 3 4; do
            window_picture "$win" "$file" && is_viewable "$win" && ! next_window_event_is hidden 0 || break
            DIFFERING=$(differing_pixels "$reference" "$file")
            awk -v d="$DIFFERING" -v wh="$size" 'BEGIN { split(wh, s, " "); exit !(d + 0 == d && d < s[1] * s[2] / 20) }' &&
                return 0
            sleep 0.05
        done
    done
    fail "the blinking window never showed what it drew in eight shown halves: $DIFFERING pixels of $size differ at the last look (pictures in $CASE_DIR)"
}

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
