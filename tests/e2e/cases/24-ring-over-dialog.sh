# A ring reaches the user whatever dialog of the clock's is open: the About box, which hides the clock, and
# "Which Sound?", which blocks it. A second start's command-line text rings; the dialog closes as its
# Cancel would, and the clock blinks, drawn as it was, until the large Stop ends the blink and the sound.
# The sound chosen before the dialog stays.
CASE_WM=icewm

# ring_now, the second start with text.
source "$E2E_DIR/desktops.sh"

# The program's shown windows other than the clock itself: the open dialog, and nothing else.
dialog_windows() {
    local w
    for w in $(xdotool search --all --onlyvisible --pid "$APP_PID" '' 2>/dev/null); do
        [ "$w" != "$MAIN_WIN" ] && is_viewable "$w" && echo "$w"
    done
}
one_dialog() { [ "$(dialog_windows | wc -l)" -eq 1 ]; }
no_dialog() { [ "$(dialog_windows | wc -l)" -eq 0 ]; }
# drawn_picture WINDOW FILE: a picture of the window, in more colours than an empty window has.
drawn_picture() { window_picture "$1" "$2" && (($(identify -format '%k' "$2") >= 8)); }
dialog_title() { xdotool getwindowname "$1" 2>/dev/null; }

# ring_over DIALOG-BUTTON TITLE SHOWN-WHILE-OPEN: opens the dialog with the clock's button, rings by a
# second start while it is open, and checks that the ring reaches the user.
ring_over() {
    local button=$1 title=$2 clock_shown=$3 dialog before
    click_control "$MAIN_WIN" "$button"
    wait_for 10 "the dialog \"$title\"" one_dialog
    dialog=$(dialog_windows)
    [ "$(dialog_title "$dialog")" = "$title" ] || fail "the open window is \"$(dialog_title "$dialog")\", not \"$title\""
    if [ "$clock_shown" = yes ]; then wait_viewable "$MAIN_WIN" 5; else wait_unmapped "$MAIN_WIN" 5; fi
    log "\"$title\" is open (window $dialog)"
    screenshot "$button-open"

    before=$(audio_size)
    ring_now
    wait_for 5 "the dialog \"$title\" to close at the ring" no_dialog
    log "the ring closed \"$title\""
    observe_blinking "$MAIN_WIN" 6
    wait_for_sound_after "$before"
    expect_shown_on_top "$MAIN_WIN"
    # A window shown empty or black differs from the one drawn before in most of its pixels.
    drawn_in_shown_half "$MAIN_WIN" "$CASE_DIR/before-ring.png" "$CASE_DIR/shown-half-$button.png"
    log "a shown half shows the whole window as drawn: $DIFFERING pixels differ (the clock's labels)"
    no_dialog || fail "a window other than the clock came back during the ring"

    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1.5
    expect_silence
    log "over \"$title\", the large Stop ended the ring"
}

run_case() {
    write_settings <<EOT
[START-UP]
SoundFile=/tmp/dialog-ring.wav
Hours=6
Minutes=45
Date=2031-07-09
AlarmOn=0
EOT
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    wait_for 5 "the clock to be drawn" drawn_picture "$MAIN_WIN" "$CASE_DIR/before-ring.png"

    ring_over about "$MAIN_TITLE" no
    ring_over choose-sound "Which Sound?" yes

    close_main_window
    expect_exit_0
    expect_setting SoundFile /tmp/dialog-ring.wav
    log "the sound chosen before the dialogs stayed"
}
