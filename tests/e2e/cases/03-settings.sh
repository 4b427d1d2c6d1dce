# The settings file is read at start-up and written at close: the six values come back, padded to 200
# characters, keys are matched without regard to case, and every other line of the file is kept.
CASE_WM=icewm

run_case() {
    # Values that differ from every default (an hour and a minute away from the present ones), keys in
    # other spellings, and a value padded with blanks as the program itself writes it.
    local hour minute
    hour=$((($(date +%-H) + 12) % 24))
    minute=$((($(date +%-M) + 30) % 60))
    write_settings <<EOT
; Kept by hand: this comment, the blank line and the other section must survive.
[start-up]
SoundFile=/tmp/x.wav
COUNTDOWNTIMER=12.5
hours=$(pad200 "$hour")
Minutes=$minute
Date=2030-03-02
AlarmOn=1

[Other]
Keep=this value
EOT
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    screenshot loaded
    close_main_window
    expect_exit_0

    expect_crlf_lines
    expect_setting SoundFile /tmp/x.wav
    expect_setting CountdownTimer 12.5
    expect_setting Hours "$hour"
    expect_setting Minutes "$minute"
    expect_setting Date 2030-03-02
    expect_setting AlarmOn 1

    # Apart from the values (and perhaps the spelling of the keys), the file is line for line what it was.
    local expected actual
    expected=$(printf '%s\n' \
        '; Kept by hand: this comment, the blank line and the other section must survive.' \
        '[start-up]' soundfile= countdowntimer= hours= minutes= date= alarmon= '' '[Other]' 'Keep=this value')
    actual=$(sed 's/\r$//; /^\[Other\]/,$b; s/^\([^=]*\)=.*/\L\1=/' "$(settings_file)")
    [ "$actual" = "$expected" ] || fail "the settings file's lines changed:
$(diff <(echo "$expected") <(echo "$actual"))"
    log "all six values were read and written back; the other lines are kept"
}
