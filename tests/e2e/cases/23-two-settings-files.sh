# One clock per settings file, not one per user: installed, the program keeps its settings in the
# per-user config directory, so a different HOME or XDG_CONFIG_HOME means a different settings file and
# a clock of its own. A start that names the same file another way (a "." in the path) still reaches the
# clock of that file. The program runs from a directory under /usr/local, as an installed one does, so
# this case needs root.
CASE_WM=icewm

INSTALLED=""
PID_ONE="" PID_TWO="" WIN_ONE="" WIN_TWO=""

cleanup() {
    local pid
    for pid in "$PID_ONE" "$PID_TWO"; do
        APP_PID=$pid
        stop_leftover_program
    done
    [[ $INSTALLED == /usr/local/lib/zorvo-e2e.* ]] && rm -rf "$INSTALLED"
}

# start_clock NAME CONFIG_HOME [ARGUMENTS...]: HOME is $CASE_DIR/one for every clock; CONFIG_HOME is the
# XDG_CONFIG_HOME (empty: unset, so that ~/.config is used). Each clock writes its sound to NAME.raw.
start_clock() {
    local name=$1 config=$2
    shift 2
    CASE_ENV=(HOME="$CASE_DIR/one" XDG_CONFIG_HOME="$config" SDL_DISKAUDIOFILE="$CASE_DIR/$name.raw")
    start_program "$@"
}

settings_of() { echo "$CASE_DIR/$1/AlarmClock.INI"; }

has_sound() { [ -f "$1" ] && [ "$(tr -d '\000' <"$1" | head -c 1 | wc -c)" -gt 0 ]; }

# expect_countdown FILE SECONDS: the settings file holds that countdown length.
expect_countdown() {
    [ -f "$1" ] || fail "no settings file at $1"
    grep -q "^CountdownTimer=$(printf '%-200s' "$2")"$'\r'"\$" "$1" ||
        fail "$1 does not hold CountdownTimer=$2: $(grep -a '^CountdownTimer' "$1" | tr -s ' ')"
}

run_case() {
    trap cleanup EXIT
    INSTALLED=$(mktemp -d /usr/local/lib/zorvo-e2e.XXXXXX) || fail "cannot write /usr/local/lib (this case needs root)"
    copy_program "$INSTALLED"
    rm -rf "$CASE_DIR/app"
    ln -s "$INSTALLED" "$CASE_DIR/app"

    # Each clock's own file, told apart by its countdown length.
    mkdir -p "$CASE_DIR/one/.config/zorvo-alarm-clock" "$CASE_DIR/two/zorvo-alarm-clock"
    printf '[START-UP]\r\nCountdownTimer=11\r\n' >"$(settings_of one/.config/zorvo-alarm-clock)"
    printf '[START-UP]\r\nCountdownTimer=22\r\n' >"$(settings_of two/zorvo-alarm-clock)"

    start_clock one ""
    PID_ONE=$APP_PID
    find_main_window
    WIN_ONE=$MAIN_WIN
    wait_viewable "$WIN_ONE"
    start_clock two "$CASE_DIR/two"
    PID_TWO=$APP_PID
    find_main_window
    WIN_TWO=$MAIN_WIN
    wait_viewable "$WIN_TWO"
    APP_PID=$PID_ONE
    program_running || fail "the first clock ended when the second started"
    log "two settings files, two clocks (pids $PID_ONE and $PID_TWO)"

    # The first clock's file, named with a "." in the config path.
    start_clock three "$CASE_DIR/one/./.config" ring
    expect_exit_0 10
    log "a start for the first clock's file handed its text over"
    observe_blinking "$WIN_ONE" 6
    wait_for 10 "sound from the first clock" has_sound "$CASE_DIR/one.raw"
    stays_viewable "$WIN_TWO" 1.5
    has_sound "$CASE_DIR/two.raw" && fail "the second clock plays a sound"
    log "the first clock rings; the second does not"

    APP_PID=$PID_ONE MAIN_WIN=$WIN_ONE
    close_main_window
    expect_exit_0
    PID_ONE=""
    APP_PID=$PID_TWO MAIN_WIN=$WIN_TWO
    close_main_window
    expect_exit_0
    PID_TWO=""
    expect_countdown "$(settings_of one/.config/zorvo-alarm-clock)" 11
    expect_countdown "$(settings_of two/zorvo-alarm-clock)" 22
    [ "$(ls "$INSTALLED" | tr '\n' ' ')" = "zorvo-alarm-clock $SOUND_PLUGIN " ] ||
        fail "a clock wrote beside the installed program: $(ls "$INSTALLED" | tr '\n' ' ')"
    log "each clock kept its own settings file"
}
