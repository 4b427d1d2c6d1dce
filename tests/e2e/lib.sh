# Helpers for the end-to-end cases. Sourced by run.sh and, in a fresh bash, by each case.
#
# A case runs with these variables set by run.sh:
#   E2E_PROGRAM  the program under test
#   E2E_WORK     the suite's scratch directory
#   CASE_NAME    the case's name
#   CASE_DIR     the case's own directory: the program's copy lives in $CASE_DIR/app, so its settings file
#                ($CASE_DIR/app/AlarmClock.INI) is private to the case
#   DISPLAY      the suite's X server

readonly MAIN_TITLE="Zorvo's Alarm Clock"
readonly SETTINGS_SECTION="START-UP"

APP_PID=""
MAIN_WIN=""

log() { printf '  [%s] %s\n' "${CASE_NAME:-suite}" "$*"; }

# Microseconds since the epoch, without starting a process.
now_us() { echo "${EPOCHREALTIME/./}"; }

# SECONDS (a decimal number such as 1.5) in microseconds, without starting a process.
seconds_to_us() {
    local whole=${1%%.*} fraction=""
    [[ $1 == *.* ]] && fraction=${1#*.}
    fraction=${fraction}000000
    echo $((${whole:-0} * 1000000 + 10#${fraction:0:6}))
}

# Sleeps 10 ms without starting a process: a read that times out on a pipe nobody writes to.
PAUSE_FD=""
pause_briefly() {
    [ -n "$PAUSE_FD" ] || exec {PAUSE_FD}<> <(:)
    read -r -t 0.01 -u "$PAUSE_FD" _ || true
}

# poll SECONDS COMMAND... runs COMMAND every 0.1 s until it succeeds (status 0) or the time is up (status 1).
poll() {
    local limit_us deadline
    limit_us=$(seconds_to_us "$1")
    shift
    deadline=$(($(now_us) + limit_us))
    while true; do
        "$@" && return 0
        (($(now_us) >= deadline)) && return 1
        sleep 0.1
    done
}

# wait_for SECONDS DESCRIPTION COMMAND... is poll that fails the case with DESCRIPTION on timeout.
wait_for() {
    local limit=$1 what=$2
    shift 2
    poll "$limit" "$@" || fail "timed out after ${limit}s waiting for $what"
}

screenshot() {
    [ -n "${CASE_DIR:-}" ] || return 0
    import -window root "$CASE_DIR/$1.png" 2>/dev/null && log "screenshot: $CASE_DIR/$1.png"
}

# Ends the case as failed, leaving a screenshot and the program's error output behind.
fail() {
    printf '  [%s] FAILED: %s\n' "${CASE_NAME:-suite}" "$*"
    screenshot failure
    if [ -n "${CASE_DIR:-}" ] && [ -s "$CASE_DIR/stderr" ]; then
        echo "  --- program stderr (last 40 lines) ---"
        tail -n 40 "$CASE_DIR/stderr" | sed 's/^/  | /'
    fi
    exit 1
}

# ---------------------------------------------------------------------------------------------------------
# The program

settings_file() { echo "$CASE_DIR/app/AlarmClock.INI"; }

# The sound plugin, which the program loads from beside itself at the first ring.
readonly SOUND_PLUGIN=zorvo-alarm-clock-sdl-audio.so

# copy_program DIRECTORY: a copy of the program under test, with its sound plugin beside it.
copy_program() {
    cp "$E2E_PROGRAM" "$1/zorvo-alarm-clock" && cp "$(dirname "$E2E_PROGRAM")/$SOUND_PLUGIN" "$1/"
}

# program_maps PATTERN: a file whose path matches the extended regular expression PATTERN is mapped into
# the program's memory (a library it has loaded).
program_maps() { grep -Eq -- "$1" "/proc/$APP_PID/maps" 2>/dev/null; }
audio_file() { echo "$CASE_DIR/audio.raw"; }

# Writes the settings file from standard input, one line each, ending every line in CR LF as the program's
# own profile format does.
write_settings() {
    sed 's/$/\r/' >"$(settings_file)"
}

# next_minute_start [SECONDS]: the epoch second at which the next local minute starts, at least SECONDS
# (default 0) from now.
next_minute_start() {
    local now start
    now=$(date +%s)
    start=$((now + 60 - $(date -d "@$now" +%-S)))
    ((start - now >= ${1:-0})) || start=$((start + 60))
    echo "$start"
}

# write_armed_alarm EPOCH: a settings file whose alarm is armed for that moment (whole local minute).
write_armed_alarm() {
    write_settings <<EOT
[START-UP]
Hours=$(date -d "@$1" +%-H)
Minutes=$(date -d "@$1" +%-M)
Date=$(date -d "@$1" +%F)
AlarmOn=1
EOT
    log "alarm set for $(date -d "@$1" '+%F %T')"
}

# start_program [ARGUMENTS...] starts the case's copy of the program in the background as a child of the
# case's shell, so that its exit status can be collected.
# A case may set CASE_ENV (an array of NAME=VALUE) to add to or override the program's environment, and
# CASE_NO_HOME=1 to start it without HOME and XDG_CONFIG_HOME. CASE_WRAPPER (an array) is a command that
# runs the program in its place, given the whole command line, and must end by exec'ing it.
start_program() {
    mkdir -p "$CASE_DIR/home"
    local home=(HOME="$CASE_DIR/home" XDG_CONFIG_HOME="$CASE_DIR/home/.config")
    [ "${CASE_NO_HOME:-0}" = 1 ] && home=(-u HOME -u XDG_CONFIG_HOME)
    # A desktop session has a UTF-8 locale; without one, Qt 6.8 says so on standard error in four lines.
    "${CASE_WRAPPER[@]}" env -u SESSION_MANAGER -u WAYLAND_DISPLAY -u LC_ALL -u LC_CTYPE \
        "${home[@]}" \
        LANG=C.UTF-8 \
        XDG_RUNTIME_DIR="$E2E_WORK/runtime" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_WORK/no-session-bus" \
        QT_QPA_PLATFORM=xcb \
        SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE="$(audio_file)" \
        "${CASE_ENV[@]}" \
        "$CASE_DIR/app/zorvo-alarm-clock" "$@" >>"$CASE_DIR/stdout" 2>>"$CASE_DIR/stderr" &
    APP_PID=$!
    echo "$APP_PID" >>"$E2E_WORK/pids"
    log "started the program (pid $APP_PID${*:+, arguments: $*})"
}

program_running() { kill -0 "$APP_PID" 2>/dev/null; }

# Waits for the program to end and checks that it ended with status 0.
expect_exit_0() {
    local limit=${1:-10} status
    poll "$limit" eval '! program_running' || fail "the program did not exit within ${limit}s"
    stop_watching
    wait "$APP_PID"
    status=$?
    APP_PID=""
    [ "$status" -eq 0 ] || fail "the program exited with status $status, expected 0"
    log "the program exited with status 0"
}

# Stops a program that a failed case left running, and the window recorder.
stop_leftover_program() {
    stop_watching
    [ -n "$APP_PID" ] || return 0
    program_running || return 0
    kill -TERM "$APP_PID" 2>/dev/null
    poll 5 eval '! program_running' || kill -KILL "$APP_PID" 2>/dev/null
}

main_window_ids() { xdotool search --all --pid "$APP_PID" --name "^${MAIN_TITLE}\$" 2>/dev/null; }

one_main_window() { [ "$(main_window_ids | wc -l)" -eq 1 ]; }

# Sets MAIN_WIN when a search finds exactly one main window. A search can come back empty while other
# windows come and go, so the id is taken from the same search that counted it.
capture_main_window() {
    local ids
    ids=$(main_window_ids)
    [ -n "$ids" ] && [ "$(wc -l <<<"$ids")" -eq 1 ] && MAIN_WIN=$ids
}

# Finds the main window (mapped or not), sets MAIN_WIN and starts recording its map changes.
find_main_window() {
    MAIN_WIN=""
    wait_for 15 "the program's main window to be created" capture_main_window
    log "main window: $MAIN_WIN"
    watch_window "$MAIN_WIN"
}

# ---------------------------------------------------------------------------------------------------------
# Windows

map_state() {
    local report
    report=$(xwininfo -id "$1" 2>/dev/null) || return 0
    report=${report#*Map State: }
    echo "${report%%$'\n'*}"
}
# A compositing window manager can hide a window that stays mapped by making it fully transparent
# (_NET_WM_WINDOW_OPACITY 0); the user does not see it then.
faded_out() { xprop -id "$1" _NET_WM_WINDOW_OPACITY 2>/dev/null | grep -q '= 0$'; }
is_viewable() { [ "$(map_state "$1")" = IsViewable ] && ! faded_out "$1"; }
is_unmapped() { [ "$(map_state "$1")" = IsUnMapped ]; }

wait_viewable() { wait_for "${2:-10}" "window $1 to be shown" is_viewable "$1"; }
wait_unmapped() { wait_for "${2:-10}" "window $1 to be hidden" is_unmapped "$1"; }

net_wm_state() { xprop -id "$1" _NET_WM_STATE 2>/dev/null; }
has_net_wm_state() { net_wm_state "$1" | grep -q "_NET_WM_STATE_$2\\b"; }

# Shown and on top, in one look: the map state and the window manager's states come from one report.
shown_on_top() {
    local report
    report=$(xwininfo -stats -wm -id "$1" 2>/dev/null) || return 1
    [[ $report == *"Map State: IsViewable"* && $report == *"Window state:"*"Above"* ]]
}

# A window that blinks loses its states while hidden; look at them while it is shown. A look can fall in
# the hidden half, so there are several within the bound.
expect_shown_on_top() {
    wait_for 10 "window $1 to be shown on top (_NET_WM_STATE_ABOVE)" shown_on_top "$1"
}

# ---------------------------------------------------------------------------------------------------------
# Recording a window's map changes
#
# A blinking window changes twice a second. On a busy machine a case that looks now and then can miss a
# change, or always look in the same half. So xev records every map and unmap of the watched window (the
# main window, from find_main_window on) as it happens, and the case reads the reports in order. Where the
# window manager composites the screen, the program may instead blink the mapped window by its opacity:
# setting _NET_WM_WINDOW_OPACITY (to 0, fully transparent) hides it, deleting the property shows it.

WATCHED_WIN=""
WATCH_PID=""
WATCH_FD=""
WATCH_PARTIAL=""
WATCH_MARK=0
# The last report read: shown or hidden.
WINDOW_EVENT=""

watch_file() { echo "$CASE_DIR/events-$1"; }

# watch_window WINDOW: starts recording WINDOW's map changes (one window at a time) and returns once the
# recorder listens.
watch_window() {
    local win=$1
    [ "$WATCHED_WIN" = "$win" ] && kill -0 "$WATCH_PID" 2>/dev/null && return 0
    stop_watching
    : >"$(watch_file "$win")"
    xev -id "$win" -event structure -event property >"$(watch_file "$win")" 2>/dev/null &
    WATCH_PID=$!
    echo "$WATCH_PID" >>"$E2E_WORK/pids"
    exec {WATCH_FD}<"$(watch_file "$win")"
    WATCHED_WIN=$win
    WATCH_PARTIAL=""
    wait_for 5 "the recorder of window $win to listen" recorder_listens
}

# The recorder listens once it reports a property change that the case made itself.
recorder_listens() {
    WATCH_MARK=$((WATCH_MARK + 1))
    xprop -id "$WATCHED_WIN" -f _ZORVO_E2E_MARK 32c -set _ZORVO_E2E_MARK "$WATCH_MARK" 2>/dev/null
    grep -q '(_ZORVO_E2E_MARK)' "$(watch_file "$WATCHED_WIN")"
}

stop_watching() {
    [ -n "$WATCH_PID" ] || return 0
    kill "$WATCH_PID" 2>/dev/null
    wait "$WATCH_PID" 2>/dev/null
    exec {WATCH_FD}<&-
    WATCHED_WIN="" WATCH_PID="" WATCH_FD="" WATCH_PARTIAL=""
}

watching() { [ -n "$WATCHED_WIN" ] && [ "$WATCHED_WIN" = "$1" ]; }

# next_window_event DEADLINE_US: reads the next map or opacity change of the watched window, waiting for it
# until the deadline (microseconds since the epoch); sets WINDOW_EVENT to shown or hidden. Status 1 at the
# deadline.
next_window_event() {
    local line
    while true; do
        if IFS= read -r -u "$WATCH_FD" line; then
            line=$WATCH_PARTIAL$line
            WATCH_PARTIAL=""
            case $line in
            MapNotify*)
                WINDOW_EVENT=shown
                return 0
                ;;
            UnmapNotify*)
                WINDOW_EVENT=hidden
                return 0
                ;;
            *"(_NET_WM_WINDOW_OPACITY)"*PropertyNewValue*)
                WINDOW_EVENT=hidden
                return 0
                ;;
            *"(_NET_WM_WINDOW_OPACITY)"*PropertyDelete*)
                WINDOW_EVENT=shown
                return 0
                ;;
            esac
            continue
        fi
        # A line still being written is kept until its end arrives.
        WATCH_PARTIAL+=$line
        ((${EPOCHREALTIME/./} < $1)) || return 1
        pause_briefly
    done
}

# Forgets the reports recorded so far, so that the next one read is of a change from now on.
skip_window_events() { while next_window_event 0; do :; done; }

# next_window_event_is KIND DEADLINE_US: waits for the next report of KIND (shown or hidden), skipping
# the others.
next_window_event_is() {
    while next_window_event "$2"; do
        [ "$WINDOW_EVENT" = "$1" ] && return 0
    done
    return 1
}

# observe_blinking WINDOW SECONDS: the window must be seen shown and hidden, each at least twice, as
# separate spells.
observe_blinking() {
    local win=$1 deadline shown=0 hidden=0
    watch_window "$win"
    skip_window_events
    deadline=$(($(now_us) + $(seconds_to_us "$2")))
    while ((shown < 2 || hidden < 2)); do
        next_window_event "$deadline" ||
            fail "the window did not blink within $2s: seen shown $shown times and hidden $hidden times"
        case $WINDOW_EVENT in
        shown) shown=$((shown + 1)) ;;
        hidden) hidden=$((hidden + 1)) ;;
        esac
    done
    log "the window blinks (seen shown $shown times and hidden $hidden times)"
}

# holds SECONDS COMMAND...: COMMAND succeeds at every look (every 50 ms) during the whole time; status 1
# as soon as it does not.
holds() {
    local limit_us deadline
    limit_us=$(seconds_to_us "$1")
    shift
    deadline=$(($(now_us) + limit_us))
    while (($(now_us) < deadline)); do
        "$@" || return 1
        sleep 0.05
    done
}

# holds_for SECONDS DESCRIPTION COMMAND...: like holds, but fails the case with DESCRIPTION.
holds_for() {
    local limit=$1 what=$2
    shift 2
    holds "$limit" "$@" || fail "$what stopped holding"
}

# stays_viewable WINDOW SECONDS: the window is shown now and is not hidden at any moment during the time.
stays_viewable() {
    watching "$1" || {
        holds_for "$2" "window $1 being shown" is_viewable "$1"
        return
    }
    local deadline
    skip_window_events
    is_viewable "$1" || fail "window $1 is not shown"
    deadline=$(($(now_us) + $(seconds_to_us "$2")))
    ! next_window_event_is hidden "$deadline" || fail "window $1 was hidden within ${2}s"
}

# The centre of a control of the main window, in pixels of its client area, as the click-points tool
# reads it from the window's design. A control is named by its object name (Command1) or by its readable
# name (big-stop): `click-points --names` prints the table of both. A case whose program runs at a scale
# sets CASE_SCALE (default 1): the window's device pixels are that many of its design's pixels.
control_centre() {
    local name=$1 tool=${E2E_CLICK_POINTS_TOOL:-$(dirname "$E2E_PROGRAM")/tests/click-points}
    [ -x "$tool" ] || fail "no click-points tool at '$tool': build the target click-points and set E2E_CLICK_POINTS_TOOL"
    "$tool" | awk -v name="$name" -v scale="${CASE_SCALE:-1}" '$1 == name { print $2 * scale, $3 * scale }'
}

# click_control WINDOW CONTROL clicks the control with the left mouse button.
click_control() {
    local win=$1 x y
    read -r x y < <(control_centre "$2")
    [ -n "$y" ] || fail "no place known for control '$2'"
    xdotool mousemove --window "$win" "$x" "$y" click 1
}

# A blinking window is hidden again half a second after it was shown; one that stays shown for 1.5 s has
# stopped blinking.
stopped_blinking() {
    watching "$1" || {
        holds 1.5 is_viewable "$1"
        return
    }
    ! next_window_event_is hidden $(($(now_us) + 1500000)) && is_viewable "$1"
}

# click_control_in_blinking_window WINDOW CONTROL [LANDED_COMMAND...]: waits for the blinking window to
# come back and clicks at once, so the click lands in the half second that the window is shown. On a busy
# machine the click can still come too late, so, as a user would, it clicks again until LANDED_COMMAND
# says the click took effect (for the large "Stop" by default: the window stopped blinking), within a
# bound. Without LANDED_COMMAND, for another control, it clicks once.
click_control_in_blinking_window() {
    local win=$1 control=$2 attempt
    shift 2
    local landed=("$@")
    if [ ${#landed[@]} -eq 0 ] && [ "$control" = big-stop ]; then
        landed=(stopped_blinking "$win")
    fi
    local x y
    read -r x y < <(control_centre "$control")
    [ -n "$y" ] || fail "no place known for control '$control'"
    watch_window "$win"
    for attempt in 1 2 3 4 5 6 7 8; do
        skip_window_events
        if ! next_window_event_is shown $(($(now_us) + 3000000)); then
            # A busy program can handle the last click only after its next blink: it took effect late.
            if ((attempt > 1)) && [ ${#landed[@]} -gt 0 ] && "${landed[@]}"; then
                log "the click on $control of attempt $((attempt - 1)) took effect late"
                return 0
            fi
            fail "the blinking window was not shown again within 3 s"
        fi
        # A window manager may map the window into a frame that it shows a moment later (mutter 48 draws
        # its frames in a process of their own); a user clicks what is on the screen.
        poll 0.4 is_viewable "$win"
        xdotool mousemove --window "$win" "$x" "$y" click 1
        [ ${#landed[@]} -eq 0 ] && return 0
        if "${landed[@]}"; then
            ((attempt == 1)) || log "the click on $control landed at attempt $attempt"
            return 0
        fi
        log "the click on $control missed the shown half second (attempt $attempt); clicking again"
    done
    fail "eight clicks on $control in the blinking window did not take effect"
}

# window_picture WINDOW FILE: a picture of the window's client area.
window_picture() { import -window "$1" "$2" 2>/dev/null; }

# differing_pixels A B: how many pixels of two pictures differ beyond a 10 % fuzz.
differing_pixels() { compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1; }

# drawn_in_shown_half WINDOW REFERENCE FILE: waits for the blinking window to be shown and takes pictures of
# it while it stays shown, until one differs from REFERENCE in fewer than a twentieth of its pixels (only
# the clock's labels change). Qt copies its drawing in at the map's Expose, a moment after the map, so the
# first picture of a half may come too early; eight shown halves without such a picture fail.
drawn_in_shown_half() {
    local win=$1 reference=$2 file=$3 attempt look size
    size=$(identify -format '%w %h' "$reference")
    for attempt in 1 2 3 4 5 6 7 8; do
        skip_window_events
        next_window_event_is shown $(($(now_us) + 3000000)) || fail "the blinking window was not shown again"
        for look in 1 2 3 4; do
            window_picture "$win" "$file" && is_viewable "$win" && ! next_window_event_is hidden 0 || break
            DIFFERING=$(differing_pixels "$reference" "$file")
            awk -v d="$DIFFERING" -v wh="$size" 'BEGIN { split(wh, s, " "); exit !(d + 0 == d && d < s[1] * s[2] / 20) }' &&
                return 0
            sleep 0.05
        done
    done
    fail "the blinking window never showed what it drew in eight shown halves: $DIFFERING pixels of $size differ at the last look (pictures in $CASE_DIR)"
}

# Like is_viewable, but looks every 10 ms for up to a second, so the caller acts right after the change.
poll_fast_viewable() {
    local _
    for _ in $(seq 100); do
        is_viewable "$1" && return 0
        pause_briefly
    done
    return 1
}

has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# wait_focused WINDOW: waits until the window manager has given the window the keyboard focus, so that
# keys typed next go to it. A click into a window that is not focused yet asks for the focus, which the
# window manager gives a moment later.
wait_focused() { wait_for "${2:-5}" "window $1 to have the keyboard focus" has_focus "$1"; }

# Asks the window manager to close the main window, as its close button does. A blinking window can only
# be closed while it is shown, so the request is repeated (a bounded number of times) when it was sent
# just as the window went away.
close_main_window() {
    local attempt
    for attempt in 1 2 3 4; do
        if watching "$MAIN_WIN"; then
            skip_window_events
            is_viewable "$MAIN_WIN" || next_window_event_is shown $(($(now_us) + 3000000)) ||
                fail "the main window is not shown, so it cannot be closed"
        else
            poll 3 is_viewable "$MAIN_WIN" || fail "the main window is not shown, so it cannot be closed"
        fi
        wmctrl -i -c "$MAIN_WIN"
        poll 3 eval '! program_running' && return 0
        program_running || return 0
        log "the program still runs after close request $attempt"
    done
    fail "the program did not end after four close requests"
}

# ---------------------------------------------------------------------------------------------------------
# The notification area (icewm's tray)

# The program's tray icon windows that are embedded in a tray and shown: windows of the program's class
# whose parent is one of the tray's embedding windows.
tray_icons() {
    local w parent
    for w in $(xdotool search --classname '^zorvo-alarm-clock$' 2>/dev/null); do
        is_viewable "$w" || continue
        parent=$(xwininfo -id "$w" -children 2>/dev/null | awk -F'"' '/Parent window id/ { print $2 }')
        case $parent in
        *Tray*) echo "$w" ;;
        esac
    done
}

# The program's windows that are shown, wherever they are (top level, or embedded in a tray), one id a line.
shown_program_windows() { xdotool search --all --onlyvisible --pid "$APP_PID" '' 2>/dev/null; }

# only_shown_windows [WINDOW...]: the program shows no window but the ones given. Where no tray takes an
# icon, an icon that the program made anyway would show as a stray little window of its own.
only_shown_windows() {
    local w extra=""
    for w in $(shown_program_windows); do
        [[ " $* " == *" $w "* ]] || extra="$extra $w"
    done
    [ -z "$extra" ] && return 0
    log "the program shows other windows:$extra"
    return 1
}

tray_icon_count() { tray_icons | wc -l; }
one_tray_icon() { [ "$(tray_icon_count)" -eq 1 ]; }
no_tray_icon() { [ "$(tray_icon_count)" -eq 0 ]; }

wait_one_tray_icon() {
    wait_for "${1:-10}" "one tray icon of the program" one_tray_icon
    TRAY_ICON=$(tray_icons)
    log "tray icon: $TRAY_ICON"
}

click_tray_icon() {
    local button=${1:-1} w h
    read -r w h < <(xwininfo -id "$TRAY_ICON" | awk -F': *' '/Width/ { w = $2 } /Height/ { h = $2 } END { print w, h }')
    xdotool mousemove --window "$TRAY_ICON" $((w / 2)) $((h / 2)) click "$button"
}

# ---------------------------------------------------------------------------------------------------------
# Sound (the SDL disk driver writes what would be played into the audio file while the device is open)

audio_size() { stat -c %s "$(audio_file)" 2>/dev/null || echo 0; }

# audio_nonzero_after OFFSET: some byte after OFFSET is not zero.
audio_nonzero_after() {
    [ -f "$(audio_file)" ] || return 1
    [ "$(tail -c +"$(($1 + 1))" "$(audio_file)" | tr -d '\000' | head -c 1 | wc -c)" -gt 0 ]
}

audio_grew_past() { (($(audio_size) >= $1)); }

wait_for_sound_after() {
    wait_for "${2:-10}" "sound (non-zero audio data) after byte $1" audio_nonzero_after "$1"
    log "sound is playing (non-zero audio after byte $1)"
}

# The program no longer holds the audio file open: SDL's disk driver closes it when the device closes.
audio_file_closed() {
    ! ls -l "/proc/$APP_PID/fd" 2>/dev/null | grep -qF -- "-> $(audio_file)"
}

# After a stop the program closes its audio device. A device that merely stopped receiving (a stalled
# sound thread, say) is not silent, only stuck, and would keep the file open; so the check waits for the
# file to be closed, and then what was written after the stop, past the one buffer (8192 frames of 16-bit
# stereo, as the sound plugin opens the device) the device may have been mixing, must be silence.
expect_silence() {
    local from to extra
    from=$(audio_size)
    program_running || fail "the program is not running, so its audio device cannot be judged"
    wait_for 5 "the audio device to close after the stop (the program to close its audio file)" audio_file_closed
    to=$(audio_size)
    extra=$(tail -c +"$((from + 8192 * 4 + 1))" "$(audio_file)" | tr -d '\000' | wc -c)
    [ "$extra" -eq 0 ] || fail "sound goes on after the stop: $extra non-zero bytes in the $((to - from)) bytes written after it"
    log "the audio device closed after the stop ($((to - from)) bytes written after it, silent past one buffer)"
}

# ---------------------------------------------------------------------------------------------------------
# The settings file

# Prints the raw values (blanks included) of KEY in the program's section, one line each; keys match
# without regard to case.
setting_values() {
    awk -v key="$(echo "$1" | tr '[:upper:]' '[:lower:]')" -v section="[$(echo "$SETTINGS_SECTION" | tr '[:upper:]' '[:lower:]')]" '
        { sub(/\r$/, "") }
        /^\[/ { current = tolower($0); next }
        current == section {
            i = index($0, "=")
            if (i > 0 && tolower(substr($0, 1, i - 1)) == key) print substr($0, i + 1)
        }' "$(settings_file)"
}

# The value of KEY without the blanks that pad it.
setting_value() { setting_values "$1" | sed 's/ *$//'; }

pad200() { printf '%-200s' "$1"; }

# expect_setting KEY VALUE: the key is there once, holding VALUE followed by blanks up to 200 characters.
expect_setting() {
    local key=$1 value=$2 values count
    [ -f "$(settings_file)" ] || fail "no settings file at $(settings_file)"
    values=$(setting_values "$key")
    count=$(printf '%s' "$values" | grep -c '^' || true)
    [ "$count" -eq 1 ] || fail "settings key $key appears $count times, expected once"
    [ "$values" = "$(pad200 "$value")" ] ||
        fail "settings key $key holds '${values%"${values##*[! ]}"}' (${#values} characters), expected '$value' padded to 200"
}

# Every line of the settings file ends in CR LF.
expect_crlf_lines() {
    local f
    f=$(settings_file)
    if grep -qv $'\r$' "$f"; then
        fail "the settings file has lines without CR LF: $(grep -nv $'\r$' "$f" | head -3 | cut -c1-60)"
    fi
    [ "$(tail -c 2 "$f" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "the settings file does not end in CR LF"
}

# ---------------------------------------------------------------------------------------------------------
# The autostart entry that starts the clock at the next login while an alarm waits

autostart_entry() { echo "$CASE_DIR/home/.config/autostart/zorvo-alarm-clock.desktop"; }

# The entry is there and desktop-file-validate finds nothing wrong with it.
expect_valid_autostart_entry() {
    local report
    [ -f "$(autostart_entry)" ] || fail "no autostart entry at $(autostart_entry)"
    report=$(desktop-file-validate "$(autostart_entry)" 2>&1) ||
        fail "desktop-file-validate rejects the autostart entry: $report"
    [ -z "$report" ] || fail "desktop-file-validate warns about the autostart entry: $report"
    log "the autostart entry is valid: $(grep '^Exec=' "$(autostart_entry)")"
}

# launch_desktop_entry FILE: starts the entry as a desktop session starts an autostart entry (gio reads
# its Exec and runs it), in the environment start_program gives the program. The program is not this
# shell's child: APP_PID is taken from its window, which also sets MAIN_WIN and starts recording it.
launch_desktop_entry() {
    local pid
    env -u SESSION_MANAGER -u WAYLAND_DISPLAY \
        HOME="$CASE_DIR/home" XDG_CONFIG_HOME="$CASE_DIR/home/.config" \
        XDG_RUNTIME_DIR="$E2E_WORK/runtime" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_WORK/no-session-bus" \
        SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE="$(audio_file)" \
        gio launch "$1" >>"$CASE_DIR/stdout" 2>>"$CASE_DIR/stderr" || fail "gio could not launch $1"
    MAIN_WIN=""
    wait_for 15 "a main window of the launched program" eval \
        'MAIN_WIN=$(xdotool search --all --name "^${MAIN_TITLE}\$" 2>/dev/null | head -n 1); [ -n "$MAIN_WIN" ]'
    pid=$(xdotool getwindowpid "$MAIN_WIN" 2>/dev/null) || fail "the launched program's window names no process"
    APP_PID=$pid
    echo "$APP_PID" >>"$E2E_WORK/pids"
    log "launched $1: pid $APP_PID ($(readlink "/proc/$APP_PID/exe")), main window $MAIN_WIN"
    watch_window "$MAIN_WIN"
}

# Waits for a program that is not this shell's child to end.
expect_gone() {
    poll "${1:-10}" eval '! program_running' || fail "the program did not exit within ${1:-10}s"
    stop_watching
    APP_PID=""
}

# ---------------------------------------------------------------------------------------------------------
# Time

# pin_local_second SECOND: gives this case (and the program it starts) a local time zone whose clock reads
# SECOND seconds into the minute now. The offset stays below a minute, so only the seconds are shifted and
# an alarm can be set a known number of seconds ahead without waiting for the wall clock's next minute.
pin_local_second() {
    local wanted=$1 utc offset
    utc=$(($(date +%s) % 60))
    offset=$(((utc - wanted + 60) % 60))
    export TZ
    TZ=$(printf 'ZRV+00:00:%02d' "$offset")
    log "local time zone $TZ, local time now $(date +%T)"
}

# ---------------------------------------------------------------------------------------------------------
# The accessibility bus (AT-SPI)
#
# A case that reads and presses controls as a screen reader does starts a private session bus and on it
# at-spi2-core's bus launcher with accessibility turned on, as a desktop does while a screen reader runs.
# Qt finds the accessibility bus through the session bus and exposes the window's controls there; the
# tool tests/e2e/tools/atspi-control reads and presses them. A case that uses it stops the buses on exit:
#   trap 'stop_leftover_program; stop_accessibility_bus' EXIT

A11Y_SESSION_PID=""
A11Y_LAUNCHER_PID=""
A11Y_BUS_PIDS=""

accessibility_bus_address() {
    dbus-send --session --print-reply=literal --reply-timeout=2000 --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | grep -q 'unix:'
}

accessibility_bus_named() {
    dbus-send --session --print-reply=literal --reply-timeout=2000 --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null |
        grep -q true
}

# Starts the session bus and the accessibility bus; exports DBUS_SESSION_BUS_ADDRESS for the tools and
# adds it to CASE_ENV for the program.
start_accessibility_bus() {
    local runtime=$CASE_DIR/a11y-runtime address_file=$CASE_DIR/session-bus.address
    mkdir -m 700 "$runtime"
    : >"$address_file"
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$CASE_DIR/session-bus" \
        --print-address=3 3>"$address_file" 2>>"$CASE_DIR/buses.log" &
    A11Y_SESSION_PID=$!
    echo "$A11Y_SESSION_PID" >>"$E2E_WORK/pids"
    wait_for 10 "the session bus to listen" test -s "$address_file"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$address_file")
    export DBUS_SESSION_BUS_ADDRESS
    # With DISPLAY the launcher would also write the bus's address onto the X server's root window, where
    # the programs of later cases on the same server would find it and turn their accessibility on.
    env -u DISPLAY XDG_RUNTIME_DIR="$runtime" HOME="$CASE_DIR/home" \
        /usr/libexec/at-spi-bus-launcher --a11y=1 >>"$CASE_DIR/buses.log" 2>&1 &
    A11Y_LAUNCHER_PID=$!
    echo "$A11Y_LAUNCHER_PID" >>"$E2E_WORK/pids"
    # Asked only once the launcher owns its name: asked before, the session bus would start one of its own.
    wait_for 10 "the accessibility bus launcher on the session bus" accessibility_bus_named
    wait_for 10 "the accessibility bus to be up" accessibility_bus_address
    # The launcher's own bus daemon outlives a launcher that is killed, so the suite's clean-up knows it.
    A11Y_BUS_PIDS=$(cat "/proc/$A11Y_LAUNCHER_PID/task/$A11Y_LAUNCHER_PID/children" 2>/dev/null)
    for pid in $A11Y_BUS_PIDS; do echo "$pid" >>"$E2E_WORK/pids"; done
    CASE_ENV+=("DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS")
    log "accessibility bus up (session bus $DBUS_SESSION_BUS_ADDRESS)"
}

stop_accessibility_bus() {
    local pid
    for pid in $A11Y_LAUNCHER_PID $A11Y_BUS_PIDS $A11Y_SESSION_PID; do
        kill -TERM "$pid" 2>/dev/null || continue
        poll 5 eval "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null
    done
    A11Y_LAUNCHER_PID="" A11Y_BUS_PIDS="" A11Y_SESSION_PID=""
}

# Starts the program with an accessibility bus, as under a screen reader, and waits until its window is
# shown and on the bus.
start_program_read_aloud() {
    start_accessibility_bus
    start_program "$@"
    find_main_window
    wait_viewable "$MAIN_WIN"
    atspi_control window >/dev/null || fail "the program's window is not on the accessibility bus"
}

# atspi_control COMMAND NAME...: the accessibility tool on the program's main window (see its header).
# Names are the design's object names (TimeNow, Command1, ...), their readable names (time-now, big-stop,
# ...) or accessible names ("Stop").
atspi_control() {
    local points=${E2E_CLICK_POINTS_TOOL:-$(dirname "$E2E_PROGRAM")/tests/click-points}
    [ -x "$points" ] || fail "no click-points tool at '$points': build the target click-points and set E2E_CLICK_POINTS_TOOL"
    "$E2E_DIR/tools/atspi-control" --pid "$APP_PID" --window "$MAIN_TITLE" --points-tool "$points" \
        --timeout "${ATSPI_TIMEOUT:-10}" "$@"
}

# control_texts NAME...: the controls' texts as the accessibility bus reports them, one line each.
control_texts() { atspi_control text "$@"; }

# press_control NAME: the control's Press action, as a screen reader's "activate" does it.
press_control() {
    atspi_control press "$1" 2>>"$CASE_DIR/atspi.log" || fail "could not press $1 through the accessibility bus"
    log "pressed $1 through the accessibility bus"
}
