# Picking the alarm day on the month calendar as a user does: its arrow turns the month, the keyboard
# moves the day, a click on a day of the next month picks it; after each, the alarm moment shows the new
# day, a screen reader reads the picked day from the calendar, and the close saves it.
CASE_WM=icewm
# The C locale starts the week on Monday, which fixes where each day of the month lies in the grid.
CASE_ENV=(LC_ALL=C.UTF-8)

# The calendar is 249 by 153 pixels in the design; places are given from its centre.
CALENDAR_HALF_WIDTH=124
CALENDAR_HALF_HEIGHT=76

# click_calendar DX DY: a left click at that offset from the calendar's centre.
click_calendar() {
    local x y
    read -r x y < <(control_centre Calendar1)
    [ -n "$y" ] || fail "no place known for the calendar"
    xdotool mousemove --window "$MAIN_WIN" $((x + $1)) $((y + $2)) click 1
}

SHOWN=""
alarm_shows() {
    SHOWN=$(control_texts AlarmTime) || return 1
    [ "$SHOWN" = "$1" ]
}

# expect_alarm_day DAY WHAT: the alarm moment and the calendar, as the accessibility bus reads them,
# show DAY (YYYY-MM-DD) after WHAT.
expect_alarm_day() {
    poll 10 alarm_shows "$1 07:05:00" || fail "after $2, AlarmTime shows '$SHOWN', expected '$1 07:05:00'"
    local spoken expected
    expected=$(LC_ALL=C.UTF-8 date -d "$1" '+%-d %B %Y')
    spoken=$(atspi_control selected Calendar1) || fail "could not read the calendar through the accessibility bus"
    [[ "$spoken" == *"$expected"* ]] || fail "after $2, a screen reader reads the calendar as '$spoken', expected the day $expected"
    log "after $2: AlarmTime '$SHOWN', the calendar reads '$spoken'"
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
    expect_alarm_day 2030-03-15 "start-up"

    # The arrow at the right of the month's title.
    click_calendar $((CALENDAR_HALF_WIDTH - 10)) $((10 - CALENDAR_HALF_HEIGHT))
    expect_alarm_day 2030-04-15 "a click on the next month's arrow"

    # The click gave the calendar the keyboard.
    xdotool key Right
    expect_alarm_day 2030-04-16 "the Right key"
    xdotool key Page_Up
    expect_alarm_day 2030-03-16 "Page Up"
    xdotool key Down
    expect_alarm_day 2030-03-23 "the Down key"

    # March 2030 begins on a Friday, so the grid runs from Monday 25 February to Sunday 7 April: the
    # bottom left cell is 1 April, a day of the next month.
    click_calendar $((10 - CALENDAR_HALF_WIDTH)) $((CALENDAR_HALF_HEIGHT - 8))
    expect_alarm_day 2030-04-01 "a click on the bottom left day"

    close_main_window
    expect_exit_0
    expect_setting Date 2030-04-01
}
