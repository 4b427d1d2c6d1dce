# The three clock labels as a screen reader reads them from the accessibility bus: the present moment
# follows the system clock, the alarm moment is the one the settings file sets, the time left counts down
# to it, and "Now", pressed through its accessibility action, sets the alarm to the present minute, which
# the close saves. Every expected text is worked out here from date(1).
CASE_WM=icewm

# The text of a moment (epoch seconds) as the clock shows it: the date alone at exactly midnight.
moment_text() {
    local text
    text=$(date -d "@$1" '+%F %T')
    [ "${text#* }" = 00:00:00 ] && text=${text%% *}
    echo "$text"
}

# Wall-clock seconds of a moment's text, read as if the zone had no daylight saving, so that the
# difference of two of them is the difference of the clock faces.
wall_seconds() { date -u -d "$1" +%s; }

# The text of a time left of SECONDS: days, four blanks, hours:minutes:seconds, each part cut toward zero
# and carrying its own sign.
left_text() {
    local s=$1
    echo "$((s / 86400))    $((s / 3600 % 24)):$((s / 60 % 60)):$((s % 60))"
}

# What the last look that did not match saw, for the failure's message.
SEEN=""

# wait_until SECONDS DESCRIPTION COMMAND...: wait_for, saying in the failure what was seen last.
wait_until() {
    local limit=$1 what=$2
    shift 2
    SEEN=""
    poll "$limit" "$@" || fail "timed out after ${limit}s waiting for $what${SEEN:+; $SEEN}"
}

LABELS=()
BEFORE=0
AFTER=0
# Reads the labels named in the arguments in one call, and the system clock just before and after it.
read_labels() {
    local output
    BEFORE=$(date +%s)
    output=$(control_texts "$@") || return 1
    AFTER=$(date +%s)
    mapfile -t LABELS <<<"$output"
    [ ${#LABELS[@]} -eq $# ]
}

# The present-moment label shows a second from just before the read (it is rewritten ten times a second)
# up to its end.
TIME_NOW_SHOWN=""
time_now_is_present() {
    read_labels TimeNow || return 1
    local t
    for ((t = BEFORE - 1; t <= AFTER; t++)); do
        if [ "${LABELS[0]}" = "$(moment_text "$t")" ]; then
            TIME_NOW_SHOWN=${LABELS[0]}
            return 0
        fi
    done
    SEEN="TimeNow showed '${LABELS[0]}', not a second from $(moment_text $((BEFORE - 1))) to $(moment_text "$AFTER")"
    return 1
}

# time_left_is ALARM_TEXT: the time-left label shows the time from a present second of the read to the
# alarm moment; LEFT is the number of seconds it shows.
LEFT=""
time_left_is() {
    read_labels DifferenceLbl || return 1
    local alarm t
    alarm=$(wall_seconds "$1")
    for ((t = BEFORE - 1; t <= AFTER; t++)); do
        if [ "${LABELS[0]}" = "$(left_text $((alarm - $(wall_seconds "$(moment_text "$t")"))))" ]; then
            LEFT=$((alarm - $(wall_seconds "$(moment_text "$t")")))
            return 0
        fi
    done
    SEEN="DifferenceLbl showed '${LABELS[0]}', not the time from $(moment_text $((BEFORE - 1))) to $(moment_text "$AFTER") until $1"
    return 1
}

counted_down_from() {
    time_left_is "$2" || return 1
    SEEN="DifferenceLbl still showed $(left_text "$LEFT")"
    ((LEFT < $1))
}

# After "Now" the alarm moment is the start of a minute from just before the press up to the read, and the
# time left is the time from a present second of the read to it.
ALARM_SHOWN=""
alarm_is_present_minute() {
    read_labels AlarmTime || return 1
    local t
    for ((t = PRESSED - 1; t <= AFTER; t++)); do
        if [ "${LABELS[0]}" = "$(moment_text $((t - t % 60)))" ]; then
            ALARM_SHOWN=${LABELS[0]}
            return 0
        fi
    done
    SEEN="AlarmTime showed '${LABELS[0]}'"
    return 1
}

run_case() {
    trap 'stop_leftover_program; stop_accessibility_bus' EXIT
    local day alarm
    day=$(date -d '+3 days' +%F)
    alarm="$day 07:05:00"
    write_settings <<EOT
[START-UP]
Hours=7
Minutes=5
Date=$day
AlarmOn=0
EOT
    start_program_read_aloud

    # The design's names find the controls the user sees beside them.
    read_labels 'Label2(0)' 'Label2(1)' 'Label2(2)' || fail "could not read the captions through the accessibility bus"
    [ "${LABELS[*]}" = "TimeNow: Alarm Time: Time Left:" ] ||
        fail "the captions read '${LABELS[0]}', '${LABELS[1]}', '${LABELS[2]}'; expected 'TimeNow:', 'Alarm Time:', 'Time Left:'"

    read_labels AlarmTime || fail "could not read AlarmTime through the accessibility bus"
    [ "${LABELS[0]}" = "$alarm" ] || fail "AlarmTime shows '${LABELS[0]}', expected '$alarm' from the settings file"
    log "AlarmTime shows $alarm"

    wait_until 10 "TimeNow to show the present second" time_now_is_present
    log "TimeNow shows $TIME_NOW_SHOWN, the present second"

    wait_until 10 "DifferenceLbl to show the time left until $alarm" time_left_is "$alarm"
    local first=$LEFT
    wait_until 10 "DifferenceLbl to count down from $first seconds" counted_down_from "$first" "$alarm"
    log "DifferenceLbl counts down: $(left_text "$first"), then $(left_text "$LEFT")"

    PRESSED=$(date +%s)
    press_control NowBtn
    wait_until 10 "AlarmTime to show the present minute after Now" alarm_is_present_minute
    wait_until 10 "DifferenceLbl to show the time left until $ALARM_SHOWN" time_left_is "$ALARM_SHOWN"
    log "after Now: AlarmTime $ALARM_SHOWN, DifferenceLbl $(left_text "$LEFT")"

    close_main_window
    expect_exit_0
    local hour minute
    hour=$(date -d "$ALARM_SHOWN" +%-H)
    minute=$(date -d "$ALARM_SHOWN" +%-M)
    expect_setting Hours "$hour"
    expect_setting Minutes "$minute"
    expect_setting Date "$(date -d "$ALARM_SHOWN" +%F)"
}
