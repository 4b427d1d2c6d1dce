# A ring brings the clock above every other always-on-top window, also when it comes from the tray, and
# sets its urgency hint while it rings. The other window is a second clock with its own settings file, placed
# over the first. What counts is the window manager's stacking order.
CASE_WM=icewm

# stacked_above UPPER LOWER: UPPER comes after LOWER in the window manager's bottom-to-top stacking list.
stacked_above() {
    local list upper lower
    list=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/, /\n/g')
    upper=$(grep -n -x "$(printf '0x%x' "$1")" <<<"$list" | cut -d: -f1)
    lower=$(grep -n -x "$(printf '0x%x' "$2")" <<<"$list" | cut -d: -f1)
    [ -n "$upper" ] && [ -n "$lower" ] && ((upper > lower))
}

shown_above() { is_viewable "$1" && stacked_above "$1" "$2"; }
# The urgency hint; the window manager may take its attention state off as soon as the window is active.
urgent() { xprop -id "$1" WM_HINTS | grep -q 'urgency'; }
not_urgent() { ! urgent "$1"; }

# Starts a second copy of the program from its own folder, so it has its own settings file.
start_other_clock() {
    local first_pid=$APP_PID case_dir=$CASE_DIR
    mkdir -p "$CASE_DIR/other/app"
    copy_program "$CASE_DIR/other/app"
    CASE_DIR="$CASE_DIR/other"
    start_program
    OTHER_PID=$APP_PID
    CASE_DIR=$case_dir
    APP_PID=$first_pid
    wait_for 15 "the other clock's window" eval '[ -n "$(xdotool search --all --pid "$OTHER_PID" --name "^${MAIN_TITLE}\$" 2>/dev/null)" ]'
    OTHER_WIN=$(xdotool search --all --pid "$OTHER_PID" --name "^${MAIN_TITLE}\$")
    wait_viewable "$OTHER_WIN"
}

run_case() {
    # The alarm comes due a few seconds after the start, while the clock waits in the tray.
    pin_local_second 40
    local alarm
    alarm=$(next_minute_start)
    write_armed_alarm "$alarm"
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    xdotool windowminimize "$MAIN_WIN"
    wait_unmapped "$MAIN_WIN"
    wait_one_tray_icon

    start_other_clock
    local x y
    eval "$(xdotool getwindowgeometry --shell "$MAIN_WIN" | grep -E '^(X|Y)=')"
    xdotool windowmove "$OTHER_WIN" "$X" "$Y" windowactivate "$OTHER_WIN"
    has_net_wm_state "$OTHER_WIN" ABOVE || fail "the other clock is not always on top"
    (($(date +%s) < alarm)) || fail "the other clock was placed only after the alarm moment; the machine is too slow for this case"
    log "the other always-on-top clock covers the first; waiting for the alarm"

    wait_for 60 "the ring to show the clock above the other always-on-top window" shown_above "$MAIN_WIN" "$OTHER_WIN"
    log "the ring from the tray put the clock above the other always-on-top window"
    wait_for 5 "the ringing clock to be flagged as urgent" urgent "$MAIN_WIN"
    log "the ringing clock is flagged as urgent"

    # The other clock is brought to the top in the hidden half of a blink; the next shown half raises the
    # ringing clock above it again.
    wait_for 3 "the blinking window to be hidden" is_unmapped "$MAIN_WIN"
    xdotool windowactivate "$OTHER_WIN" 2>/dev/null || xdotool windowraise "$OTHER_WIN"
    wait_for 6 "the next blink to show the clock above the other window" shown_above "$MAIN_WIN" "$OTHER_WIN"
    log "the next blink put the clock above the other window again"

    click_control_in_blinking_window "$MAIN_WIN" big-stop
    wait_for 5 "the urgency to go after Stop" not_urgent "$MAIN_WIN"
    log "Stop took the urgency flag away"

    kill -TERM "$OTHER_PID"
    close_main_window
    expect_exit_0
}
