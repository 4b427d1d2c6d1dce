# "About" hides the clock while its box is open; OK, or closing the box from its title bar, brings the clock
# back, and the program goes on running. The settings are still saved at close.
CASE_WM=icewm

# The program's shown windows with the clock's title other than the clock itself: the box has the same
# title.
about_boxes() {
    local w
    for w in $(xdotool search --all --pid "$APP_PID" --name "^${MAIN_TITLE}\$" 2>/dev/null); do
        [ "$w" != "$MAIN_WIN" ] && is_viewable "$w" && echo "$w"
    done
}
one_about_box() { [ "$(about_boxes | wc -l)" -eq 1 ]; }
no_about_box() { [ "$(about_boxes | wc -l)" -eq 0 ]; }

has_focus() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Opens the box and waits until it is shown in place of the clock and has the keyboard.
open_about() {
    click_control "$MAIN_WIN" about
    wait_for 10 "the About box" one_about_box
    ABOUT_WIN=$(about_boxes)
    log "About box: window $ABOUT_WIN"
    wait_unmapped "$MAIN_WIN" 5
    log "the clock is hidden while the box is open"
    wait_for 5 "the About box to have the keyboard" has_focus "$ABOUT_WIN"
}

# After the box, the clock is back on top and the program runs.
expect_clock_back() {
    wait_for 5 "the About box to go" no_about_box
    wait_viewable "$MAIN_WIN" 5
    expect_shown_on_top "$MAIN_WIN"
    stays_viewable "$MAIN_WIN" 1
    program_running || fail "the program ended after the About box"
}

run_case() {
    local hour minute
    hour=$((($(date +%-H) + 12) % 24))
    minute=$((($(date +%-M) + 30) % 60))
    write_settings <<EOT
[START-UP]
SoundFile=/tmp/about.wav
CountdownTimer=42.5
Hours=$hour
Minutes=$minute
Date=2031-07-09
AlarmOn=1
EOT
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    # The values are read at start; the file goes, so only a save at close can bring it back.
    rm "$(settings_file)"

    open_about
    screenshot about
    xdotool key Return
    expect_clock_back
    log "OK (Enter) brought the clock back"

    open_about
    wmctrl -i -c "$ABOUT_WIN"
    expect_clock_back
    log "closing the box from its title bar brought the clock back"

    close_main_window
    expect_exit_0
    expect_crlf_lines
    expect_setting SoundFile /tmp/about.wav
    expect_setting CountdownTimer 42.5
    expect_setting Hours "$hour"
    expect_setting Minutes "$minute"
    expect_setting Date 2031-07-09
    expect_setting AlarmOn 1
    log "the settings were saved at close"
}
