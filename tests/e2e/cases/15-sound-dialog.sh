# "Which Sound?" opens above the always-on-top clock and belongs to it, so the user can always reach it.
# A file typed into its name field and taken with Enter is saved as the sound at close; Escape keeps the
# sound the clock had, even with another name typed in.
CASE_WM=icewm

readonly DIALOG_TITLE="Which Sound?"
# The title as a pattern for xdotool, which takes a regular expression.
readonly DIALOG_NAME_PATTERN='^Which Sound\?$'

# le32 N: N as four bytes, least significant first, as WAV headers hold numbers.
le32() {
    local n=$1
    printf '%b' "$(printf '\\x%02x' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))"
}

# write_wav PATH: a short, real sound file (8-bit mono at 8 kHz, a tenth of a second of a square wave).
write_wav() {
    local samples=800 i
    {
        printf 'RIFF'
        le32 $((36 + samples))
        printf 'WAVE'
        printf 'fmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00'
        printf 'data'
        le32 "$samples"
        for ((i = 0; i < samples; i++)); do
            if (((i / 10) % 2)); then printf '\xc0'; else printf '\x40'; fi
        done
    } >"$1"
}

# The program's shown "Which Sound?" windows.
dialog_windows() {
    local w
    for w in $(xdotool search --all --pid "$APP_PID" --name "$DIALOG_NAME_PATTERN" 2>/dev/null); do
        is_viewable "$w" && echo "$w"
    done
}
one_dialog() { [ "$(dialog_windows | wc -l)" -eq 1 ]; }
no_dialog() { [ "$(dialog_windows | wc -l)" -eq 0 ]; }

# stacked_above UPPER LOWER: UPPER comes after LOWER in the window manager's bottom-to-top stacking list.
stacked_above() {
    local list upper lower
    list=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/, /\n/g')
    upper=$(grep -n -x "$(printf '0x%x' "$1")" <<<"$list" | cut -d: -f1)
    lower=$(grep -n -x "$(printf '0x%x' "$2")" <<<"$list" | cut -d: -f1)
    [ -n "$upper" ] && [ -n "$lower" ] && ((upper > lower))
}

# The window the dialog is transient for, as the window manager reads it.
transient_for() { xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | awk '/window id/ { print $NF }'; }

has_focus() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Opens the dialog from the clock and waits until it is shown, on top of the clock and has the keyboard.
open_dialog() {
    click_control "$MAIN_WIN" choose-sound
    wait_for 10 "the \"$DIALOG_TITLE\" window" one_dialog
    DIALOG_WIN=$(dialog_windows)
    log "\"$DIALOG_TITLE\": window $DIALOG_WIN"
    wait_for 5 "the dialog to be stacked above the clock" stacked_above "$DIALOG_WIN" "$MAIN_WIN"
    wait_for 5 "the dialog to have the keyboard" has_focus "$DIALOG_WIN"
}

# The name field's list of completions: a shown window of the program that the window manager does not
# manage (override-redirect), as every pop-up is.
completion_lists() {
    local w
    for w in $(xdotool search --pid "$APP_PID" 2>/dev/null); do
        is_viewable "$w" && xwininfo -id "$w" | grep -q 'Override Redirect State: yes' && echo "$w"
    done
}
completions_shown() { [ -n "$(completion_lists)" ]; }
no_completions() { [ -z "$(completion_lists)" ]; }

# Types PATH into the dialog's name field in place of what it shows. The field offers the files that
# begin with what was typed; wait for that list, so the next key meets a known state.
type_name() {
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 5 "$1"
    wait_for 5 "the name field's completions" completions_shown
}

close_dialog_with() {
    xdotool key "$1"
    wait_for 5 "the dialog to go after $1" no_dialog
    wait_viewable "$MAIN_WIN"
}

run_case() {
    local sounds=$CASE_DIR/sounds
    mkdir -p "$sounds"
    write_wav "$sounds/old.wav"
    write_wav "$sounds/tone.WAV"
    write_settings <<EOT
[START-UP]
SoundFile=$sounds/old.wav
EOT
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    expect_shown_on_top "$MAIN_WIN"

    open_dialog
    [ "$(transient_for "$DIALOG_WIN")" = "$(printf '0x%x' "$MAIN_WIN")" ] ||
        fail "the dialog is transient for '$(transient_for "$DIALOG_WIN")', not for the clock ($(printf '0x%x' "$MAIN_WIN"))"
    log "the dialog is stacked above the clock and transient for it"
    screenshot dialog
    close_dialog_with Escape
    log "Escape closed the dialog"

    open_dialog
    type_name "$sounds/tone.WAV"
    close_dialog_with Return
    log "chose $sounds/tone.WAV"
    close_main_window
    expect_exit_0
    expect_setting SoundFile "$sounds/tone.WAV"

    # Escape keeps the present sound, whatever the name field showed.
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    open_dialog
    type_name "$sounds/old.wav"
    # The first Escape closes the list of completions only, as in any Qt name field.
    xdotool key Escape
    wait_for 5 "Escape to close the completions" no_completions
    one_dialog || fail "the first Escape closed the dialog, not the completions"
    close_dialog_with Escape
    close_main_window
    expect_exit_0
    expect_setting SoundFile "$sounds/tone.WAV"
    log "Escape kept the sound"
}
