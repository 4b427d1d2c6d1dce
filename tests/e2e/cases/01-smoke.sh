# The main window as it first shows (title, size, centred, on top, no taskbar button, fixed size), and
# typing into the hour field, read back from the settings file that the window manager's close writes.
CASE_WM=icewm

client_size() { xwininfo -id "$1" | awk -F': *' '/Width/ { w = $2 } /Height/ { h = $2 } END { print w "x" h }'; }

client_size_is() { [ "$(client_size "$MAIN_WIN")" = "$1" ]; }

check_first_show() {
    local title size x y hints
    title=$(xprop -id "$MAIN_WIN" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME([A-Z0-9_]*) = "\(.*\)"$/\1/p')
    [ "$title" = "$MAIN_TITLE" ] || fail "the window's title is '$title', expected '$MAIN_TITLE'"

    size=$(client_size "$MAIN_WIN")
    [ "$size" = 584x402 ] || fail "the client area is $size, expected 584x402"

    read -r x y < <(xwininfo -id "$MAIN_WIN" | awk -F': *' '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 } END { print x, y }')
    # Centred on the 1280x1024 screen, give or take the window manager's frame.
    ((x + 292 > 600 && x + 292 < 680 && y + 201 > 470 && y + 201 < 550)) ||
        fail "the window is not centred: client area at $x,$y"

    has_net_wm_state "$MAIN_WIN" ABOVE || fail "the window is not on top: $(net_wm_state "$MAIN_WIN")"
    has_net_wm_state "$MAIN_WIN" SKIP_TASKBAR || fail "the window has a taskbar button: $(net_wm_state "$MAIN_WIN")"

    # Docks and task bars match the window to its desktop entry by the class in WM_CLASS.
    local wm_class entry_class
    wm_class=$(xprop -id "$MAIN_WIN" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\(.*\)"$/\1/p')
    entry_class=$(sed -n 's/^StartupWMClass=//p' "$E2E_DIR/../../data/org.zorvo.AlarmClock.desktop")
    [ -n "$wm_class" ] && [ "$wm_class" = "$entry_class" ] ||
        fail "the window's WM_CLASS class is '$wm_class', the desktop entry's StartupWMClass '$entry_class'"

    hints=$(xprop -id "$MAIN_WIN" WM_NORMAL_HINTS)
    grep -q 'minimum size: 584 by 402' <<<"$hints" || fail "the minimum size is not 584x402: $hints"
    grep -q 'maximum size: 584 by 402' <<<"$hints" || fail "the maximum size is not 584x402: $hints"

    # The window manager's maximise command must leave the size alone.
    wmctrl -i -r "$MAIN_WIN" -b add,maximized_vert,maximized_horz
    holds_for 1 "the client area staying 584x402 after a maximise request" client_size_is 584x402
    log "title, class, size, place, states and size hints are right"
}

# type_hour TEXT: types TEXT into the hour field of a fresh start and closes the window, which saves it.
type_hour() {
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    click_control "$MAIN_WIN" hour-field
    wait_focused "$MAIN_WIN"
    xdotool type --delay 100 "$1"
    close_main_window
    expect_exit_0
}

run_case() {
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    check_first_show
    close_main_window
    expect_exit_0
    [ -f "$(settings_file)" ] || fail "closing the window wrote no settings file"

    # A click into the field selects its text, so typing replaces it; each keystroke is validated.
    local entry typed expected hour_before hour_after saved
    for entry in "23=23" "07=7" "75=now" "7=7" "24=now"; do
        typed=${entry%%=*}
        expected=${entry#*=}
        hour_before=$(date +%-H)
        type_hour "$typed"
        hour_after=$(date +%-H)
        if [ "$expected" = now ]; then
            # An hour out of range gives the present hour; the hour may turn while typing.
            saved=$(setting_value Hours)
            [ "$saved" = "$hour_before" ] || [ "$saved" = "$hour_after" ] ||
                fail "typing '$typed' into the hour field left '$saved', expected the present hour $hour_before"
            expect_setting Hours "$saved"
        else
            expect_setting Hours "$expected"
        fi
        log "typing '$typed' into the hour field gives $(setting_value Hours)"
    done
}
