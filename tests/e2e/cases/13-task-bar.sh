# The clock never has a task-bar button: not at start, not after a trip to the tray, not after a ring and
# its blinking. What counts is what icewm's task pane shows, so its picture is compared with the one taken
# at start, when the clock is the only window.
CASE_WM=icewm

task_pane() { xdotool search --name '^TaskPane$' 2>/dev/null | head -n 1; }

# task_pane_shot FILE: a picture of the task pane.
task_pane_shot() { import -window "$(task_pane)" "$1" 2>/dev/null; }

# task_pane_like BASELINE: the task pane looks exactly as in the baseline picture.
task_pane_like() {
    local now="$CASE_DIR/pane-now.png" differing
    task_pane_shot "$now" || return 1
    differing=$(compare -metric AE "$1" "$now" null: 2>&1) || true
    [ "$differing" = 0 ]
}

# expect_no_task_button BASELINE WHEN: the pane shows no button for a while after WHEN; a button that
# comes and goes fails too.
expect_no_task_button() {
    holds_for 1.5 "a task pane without a button for the clock $2" task_pane_like "$1"
    log "no task-bar button $2"
}

run_case() {
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    [ -n "$(task_pane)" ] || fail "icewm's task pane was not found"
    local baseline="$CASE_DIR/pane-start.png"
    # A button would have appeared at the first map; the pane is read once the window is settled.
    stays_viewable "$MAIN_WIN" 1
    task_pane_shot "$baseline" || fail "could not take a picture of the task pane"
    expect_no_task_button "$baseline" "at start"

    local round
    for round in 1 2; do
        xdotool windowminimize "$MAIN_WIN"
        wait_unmapped "$MAIN_WIN"
        wait_one_tray_icon
        click_tray_icon 1
        wait_viewable "$MAIN_WIN" 5
        expect_no_task_button "$baseline" "after trip $round to the tray"
    done

    click_control "$MAIN_WIN" ring-now
    observe_blinking "$MAIN_WIN" 4
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1
    expect_no_task_button "$baseline" "after a ring and its blinking"

    close_main_window
    expect_exit_0
}
