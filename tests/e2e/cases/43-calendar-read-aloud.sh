# The month calendar as a screen reader reads and works it from the accessibility bus: the picked day is
# the table's selected cell, named by its date in full; moving to that cell gives the calendar the
# keyboard, whose arrow keys move the day; the next-month button, pressed through its accessibility
# action, turns the month; the close saves the day picked last.
CASE_WM=icewm
# The C locale names the days in English and starts the week on Monday.
CASE_ENV=(LC_ALL=C.UTF-8)

PICKED=""
picked_is() {
    PICKED=$(atspi_control selected Calendar1 2>>"$CASE_DIR/atspi.log") || return 1
    [ "$PICKED" = "$1" ]
}

# The name a screen reader reads for the cell of DAY (YYYY-MM-DD).
cell_name() { LC_ALL=C.UTF-8 date -d "$1" '+%A, %-d %B %Y'; }

# expect_picked DAY WHAT: after WHAT, the calendar's one selected cell is DAY's.
expect_picked() {
    local expected
    expected=$(cell_name "$1")
    poll 10 picked_is "$expected" ||
        fail "after $2, a screen reader reads the selected cell as '$PICKED', expected '$expected'"
    log "after $2: the selected cell reads '$PICKED'"
}

run_case() {
    trap 'stop_leftover_program; stop_accessibility_bus' EXIT
    write_settings <<EOT
[START-UP]
Hours=7
Minutes=5
Date=2030-03-15
AlarmOn=0
EOT
    start_program_read_aloud
    expect_picked 2030-03-15 "start-up"

    # The screen reader moves to the picked day's cell; the keys typed next go to the calendar.
    atspi_control focus "$(cell_name 2030-03-15)" 2>>"$CASE_DIR/atspi.log" ||
        fail "could not move the focus to the picked day's cell through the accessibility bus"
    wait_focused "$MAIN_WIN"
    xdotool key Right
    expect_picked 2030-03-16 "the Right key"
    xdotool key Down
    expect_picked 2030-03-23 "the Down key"

    press_control "Next month"
    expect_picked 2030-04-23 "a press of Next month"
    local title
    title=$(control_texts "April 2030" 2>>"$CASE_DIR/atspi.log") ||
        fail "no control named 'April 2030' after Next month: the calendar's table is not named by its month"
    log "the calendar's table reads '$title'"

    close_main_window
    expect_exit_0
    expect_setting Date 2030-04-23
}
