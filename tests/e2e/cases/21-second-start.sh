# A second start for the same settings file runs no second clock: it hands its command-line text to the
# clock that runs and exits 0. With text the running clock rings at once; without, its window comes back
# from the tray, or from under another always-on-top window, to the top.
CASE_WM=icewm

FIRST_PID=""
OTHER_PID=""

# start_second [ARGUMENTS...]: the second start must end by itself with status 0.
start_second() {
    start_program "$@"
    expect_exit_0 10
    APP_PID=$FIRST_PID
}

# Every window of the program's title on the display, of any process.
clock_window_count() { xdotool search --name "^${MAIN_TITLE}\$" 2>/dev/null | wc -l; }

window_back() {
    is_viewable "$MAIN_WIN" && has_net_wm_state "$MAIN_WIN" ABOVE && has_net_wm_state "$MAIN_WIN" SKIP_TASKBAR
}

# stacked_above UPPER LOWER: the window manager stacks UPPER above LOWER.
stacked_above() {
    local order upper lower
    order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
    upper=$(printf '0x%x' "$1")
    lower=$(printf '0x%x' "$2")
    awk -v upper="$upper" -v lower="$lower" '{
        for (i = 1; i <= NF; i++) { if ($i == upper) u = i; if ($i == lower) l = i }
        exit !(u && l && u > l) }' <<<"$order"
}

stop_other_window() {
    [ -n "$OTHER_PID" ] && kill "$OTHER_PID" 2>/dev/null
    OTHER_PID=""
}

# A failed case may leave the second start running beside the first.
stop_both() {
    stop_leftover_program
    APP_PID=$FIRST_PID
    stop_leftover_program
}

run_case() {
    trap 'stop_both; stop_other_window' EXIT
    start_program
    FIRST_PID=$APP_PID
    find_main_window
    wait_viewable "$MAIN_WIN"

    # Without text, from under another always-on-top window. This comes first: a window that has been
    # hidden and shown again may be kept by the window manager in a different layer.
    xlogo -geometry 700x500+0+0 >/dev/null 2>&1 &
    OTHER_PID=$!
    local other
    wait_for 10 "the other window" eval 'xdotool search --classname "^xlogo\$" >/dev/null'
    other=$(xdotool search --classname '^xlogo$' | head -1)
    wait_viewable "$other"
    wmctrl -i -r "$other" -b add,above
    wmctrl -i -a "$other"
    wait_for 5 "the other window to be stacked above the clock" stacked_above "$other" "$MAIN_WIN"
    start_second
    wait_for 5 "the clock to be stacked above the other window" stacked_above "$MAIN_WIN" "$other"
    window_back || fail "the clock's window is not shown on top"
    stop_other_window
    log "a second start without text raised the window to the top"

    # With text: the running clock rings, exactly as a start with text does.
    local before
    before=$(audio_size)
    start_second ring
    observe_blinking "$MAIN_WIN" 6
    wait_for_sound_after "$before"
    expect_shown_on_top "$MAIN_WIN"
    # The window manager reparents the blinking window at each half, and a search of the window tree that
    # meets a reparent half-way misses the window; a second clock's window would stay.
    wait_for 3 "exactly one clock window after the second start" eval '[ "$(clock_window_count)" -eq 1 ]'
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1.5
    expect_silence
    log "a second start with text made the running clock ring"

    # Without text, from the tray.
    xdotool windowminimize "$MAIN_WIN"
    wait_unmapped "$MAIN_WIN"
    wait_one_tray_icon
    start_second
    wait_for 5 "the window to come back on top and without a taskbar button" window_back
    wait_for 5 "the tray icon to go" no_tray_icon
    stays_viewable "$MAIN_WIN" 1
    log "a second start without text brought the window back from the tray"

    [ "$(clock_window_count)" -eq 1 ] || fail "$(clock_window_count) clock windows at the end"
    close_main_window
    expect_exit_0
}
