#!/usr/bin/env bash
# Benchmarks of the alarm clock beside the toolkit's floor, a bare Qt Widgets window rewriting three labels
# every 100 ms: start-up time, memory, idle CPU and wake-ups, each the median of several runs on a private
# Xvfb with icewm (so minimising goes to the tray), printed beside the floor's figure from the same run and
# as a ratio to it. A ring is measured through a private PulseAudio and through a private PipeWire (with
# wireplumber and pipewire-pulse), SDL playing through its PulseAudio driver to each: the CPU used while it
# blinks and sounds, the CPU and wake-ups in the 10 s after "Stop", and the time from a ring to its first
# sound at the audio server (bench/ring/: the first rings of 10 processes, and later rings), and for an alarm
# whose moment is known, from the moment to its first sound (median and maximum of 10 rings through each
# server). Not part of the tests.
#
#   bash bench/run.sh [--quick] [--runs N] [--seconds S] [--program PATH] [--baseline PATH] [--rings-only]
#
# Without --program it builds the program in build-bench/ (Release); without --baseline it builds
# bench/baseline/ in build-bench/baseline/. The default is 5 runs with 30-second idle spells (about
# 17 minutes); --quick is 3 runs of 10 seconds (about 6 minutes); --rings-only measures only the rings.
# Needs Xvfb, icewm, xdotool, wmctrl, xwininfo, xdpyinfo, pulseaudio, pactl, pipewire, wireplumber,
# pipewire-pulse, a C compiler and the headers of libxcb and libpulse.
set -u

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$BENCH_DIR/.." && pwd)
BUILD="$ROOT/build-bench"
RUNS=5
IDLE_SPELL=30
RUNG_SPELL=10
PROGRAM=""
BASELINE=""
RINGS_ONLY=0
MAIN_TITLE="Zorvo's Alarm Clock"

while [ $# -gt 0 ]; do
    case $1 in
    --quick) RUNS=3 IDLE_SPELL=10 RUNG_SPELL=5 ;;
    --runs) RUNS=$2 && shift ;;
    --seconds) IDLE_SPELL=$2 && shift ;;
    --program) PROGRAM=$(realpath "$2") && shift ;;
    --baseline) BASELINE=$(realpath "$2") && shift ;;
    --rings-only) RINGS_ONLY=1 ;;
    -h | --help)
        sed -n '2,14p' "$0"
        exit 0
        ;;
    *)
        echo "unknown option: $1" >&2
        exit 2
        ;;
    esac
    shift
done

missing=""
for tool in Xvfb icewm xdotool wmctrl xwininfo xdpyinfo pulseaudio pactl pipewire wireplumber pipewire-pulse \
    dbus-daemon cc awk; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
done
[ -z "$missing" ] || {
    echo "missing tools:$missing" >&2
    exit 2
}

now_us() { echo "${EPOCHREALTIME/./}"; }

# poll SECONDS COMMAND... runs COMMAND every 50 ms until it succeeds or the time is up.
poll() {
    local deadline=$(($(now_us) + $1 * 1000000))
    shift
    until "$@"; do
        (($(now_us) >= deadline)) && return 1
        sleep 0.05
    done
}

# ---------------------------------------------------------------------------------------------------------
# Build

mkdir -p "$BUILD"
if [ -z "$PROGRAM" ]; then
    echo "Building the program in $BUILD ..."
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DALARM_TESTS=OFF >/dev/null &&
        ninja -C "$BUILD" zorvo-alarm-clock bench-ring-player bench-ring-to-sound -j1 >/dev/null || {
        echo "the build failed" >&2
        exit 1
    }
    PROGRAM="$BUILD/zorvo-alarm-clock"
fi
# The ring-to-sound programs come from the program's build folder, which builds them if it can.
RING_BUILD=$(dirname "$PROGRAM")
if [ -f "$RING_BUILD/build.ninja" ] &&
    ! { [ -x "$RING_BUILD/bench-ring-player" ] && [ -x "$RING_BUILD/bench-ring-to-sound" ]; }; then
    ninja -C "$RING_BUILD" bench-ring-player bench-ring-to-sound >/dev/null ||
        echo "the ring-to-sound programs did not build in $RING_BUILD: that time is not measured" >&2
fi
if [ -z "$BASELINE" ] && [ "$RINGS_ONLY" = 0 ]; then
    echo "Building the baseline in $BUILD/baseline ..."
    cmake -S "$BENCH_DIR/baseline" -B "$BUILD/baseline" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null &&
        ninja -C "$BUILD/baseline" -j1 >/dev/null || {
        echo "the baseline's build failed" >&2
        exit 1
    }
    BASELINE="$BUILD/baseline/baseline-clock"
fi
cc -std=gnu11 -O2 -Wall -Wextra -o "$BUILD/xprobe" "$BENCH_DIR/xprobe.c" -lxcb || exit 1
XPROBE="$BUILD/xprobe"

# ---------------------------------------------------------------------------------------------------------
# A private X server and window manager

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorvo-bench.XXXXXX")
mkdir -m 700 "$WORK/runtime"
mkdir -p "$WORK/app" "$WORK/home" "$WORK/icewm"
cp "$PROGRAM" "$WORK/app/zorvo-alarm-clock"
# The sound plugin, when the build has one, goes beside the program as it does in the build folder.
for plugin in "$(dirname "$PROGRAM")"/*.so; do
    [ -e "$plugin" ] && cp "$plugin" "$WORK/app/"
done
XVFB_PID=""
PULSE_PID=""
PIPEWIRE_PIDS=()
WM_PID=""
APP_PID=""

stop_pid() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    poll 5 eval "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}
cleanup() {
    stop_pid "$APP_PID"
    stop_pid "$WM_PID"
    stop_pid "$XVFB_PID"
    stop_pid "$PULSE_PID"
    for pid in "${PIPEWIRE_PIDS[@]}"; do
        stop_pid "$pid"
    done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for n in $(seq 70 89); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    if poll 10 eval "xdpyinfo -display :$n >/dev/null 2>&1 || ! kill -0 $XVFB_PID 2>/dev/null" &&
        kill -0 "$XVFB_PID" 2>/dev/null; then
        export DISPLAY=":$n"
        break
    fi
    stop_pid "$XVFB_PID"
    XVFB_PID=""
done
[ -n "$XVFB_PID" ] || {
    echo "could not start Xvfb on any display from :70 to :89" >&2
    exit 1
}

# The task bar's clock and monitors would make the X server draw on their own; with them off, what the
# server does during a measurement is done for the program under test.
printf '%s\n' TaskBarShowClock=0 TaskBarShowCPUStatus=0 TaskBarShowNetStatus=0 TaskBarShowMEMStatus=0 \
    TaskBarShowMailboxStatus=0 TaskBarShowAPMStatus=0 >"$WORK/icewm/preferences"
ICEWM_PRIVCFG="$WORK/icewm" HOME="$WORK/icewm" icewm >"$WORK/icewm.log" 2>&1 &
WM_PID=$!
poll 10 eval "wmctrl -m 2>/dev/null | grep -q '^PID: $WM_PID\$'" &&
    poll 10 eval "xwininfo -root -tree 2>/dev/null | grep -q '\"YXTrayProxy\"'" || {
    echo "icewm or its tray did not come up" >&2
    exit 1
}
echo "Xvfb on $DISPLAY with icewm; $RUNS runs, ${IDLE_SPELL} s idle spells"

# A private PulseAudio on a null sink, for the rings: a real audio server, as on a desktop.
mkdir -m 700 "$WORK/pulse" "$WORK/pulse/runtime"
printf '%s\n' "load-module module-native-protocol-unix auth-anonymous=1 socket=$WORK/pulse/native" \
    "load-module module-null-sink sink_name=bench rate=48000 channels=2 format=s16le" \
    "set-default-sink bench" >"$WORK/pulse/server.pa"
echo "autospawn = no" >"$WORK/pulse/client.conf"
HOME="$WORK/pulse" XDG_RUNTIME_DIR="$WORK/pulse/runtime" pulseaudio --system=false -n -F "$WORK/pulse/server.pa" \
    --exit-idle-time=-1 --daemonize=no --log-target=stderr >"$WORK/pulse/server.log" 2>&1 &
PULSE_PID=$!
PULSE_ENV=(PULSE_SERVER="unix:$WORK/pulse/native" PULSE_CLIENTCONFIG="$WORK/pulse/client.conf")
poll 10 eval 'env "${PULSE_ENV[@]}" pactl info >/dev/null 2>&1' || {
    echo "the audio server did not start" >&2
    exit 1
}

# A private PipeWire on a null sink, as most desktops run today: the server, its session manager and its
# PulseAudio service, which SDL's PulseAudio driver plays to.
PW="$WORK/pipewire"
mkdir -m 700 -p "$PW" "$PW/runtime"
mkdir -p "$PW/config/pipewire/pipewire.conf.d" "$PW/config/wireplumber/main.lua.d" \
    "$PW/config/wireplumber/bluetooth.lua.d"
cat >"$PW/config/pipewire/pipewire.conf.d/bench-sink.conf" <<EOT
context.objects = [
    { factory = adapter
        args = {
            factory.name = support.null-audio-sink
            node.name = bench
            media.class = Audio/Sink
            audio.rate = 48000
            audio.channels = 2
            audio.position = [ FL FR ]
            monitor.channel-volumes = true
        }
    }
]
EOT
printf '%s\n' "alsa_monitor.enabled = false" "v4l2_monitor.enabled = false" "libcamera_monitor.enabled = false" \
    >"$PW/config/wireplumber/main.lua.d/90-bench.lua"
echo "bluez_monitor.enabled = false" >"$PW/config/wireplumber/bluetooth.lua.d/90-bench.lua"
echo "autospawn = no" >"$PW/client.conf"
# wireplumber ends at once without a session bus.
dbus-daemon --session --address="unix:path=$PW/session-bus" --nofork --nopidfile >"$PW/session-bus.log" 2>&1 &
PIPEWIRE_PIDS+=($!)
poll 5 eval "[ -S '$PW/session-bus' ]"
for server in pipewire wireplumber pipewire-pulse; do
    HOME="$PW" XDG_RUNTIME_DIR="$PW/runtime" PIPEWIRE_RUNTIME_DIR="$PW/runtime" XDG_CONFIG_HOME="$PW/config" \
        XDG_STATE_HOME="$PW/state" DBUS_SESSION_BUS_ADDRESS="unix:path=$PW/session-bus" \
        "$server" >"$PW/$server.log" 2>&1 &
    PIPEWIRE_PIDS+=($!)
    [ "$server" = pipewire ] && poll 10 eval "[ -S '$PW/runtime/pipewire-0' ]"
done
PIPEWIRE_ENV=(PULSE_SERVER="unix:$PW/runtime/pulse/native" PULSE_CLIENTCONFIG="$PW/client.conf"
    PIPEWIRE_RUNTIME_DIR="$PW/runtime")
poll 10 eval '[ "$(env "${PIPEWIRE_ENV[@]}" pactl get-default-sink 2>/dev/null)" = bench ]' || {
    echo "PipeWire did not start, or has no null sink; its logs are in $PW" >&2
    exit 1
}

# The environment of a desktop session without a session bus, with a private audio server.
BASE_ENV=(env -u SESSION_MANAGER -u WAYLAND_DISPLAY
    HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/runtime"
    DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-session-bus"
    QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=pulseaudio)
RUN_ENV=("${BASE_ENV[@]}" "${PULSE_ENV[@]}")

# Armed, with an alarm moment far away so that it never rings during a measurement.
write_settings() {
    printf '%s\r\n' '[START-UP]' 'AlarmOn=1' 'Hours=7' 'Minutes=30' 'Date=2099-12-31' \
        'CountDownTimer=30' >"$WORK/app/AlarmClock.INI"
}

# ---------------------------------------------------------------------------------------------------------
# Counters

# sample PID: one line per thread, "tid on-CPU-nanoseconds context-switches name". schedstat counts in
# nanoseconds; /proc/PID/stat's clock ticks (10 ms) are too coarse for an idle process (one tick in 30 s
# is 0.033 %). Voluntary plus involuntary context switches count the times a thread went to sleep or was
# put off the CPU: for an idle process, its wake-ups.
sample() {
    local task ns rest key value cs
    for task in /proc/"$1"/task/*; do
        read -r ns rest <"$task/schedstat" 2>/dev/null || continue
        cs=0
        while read -r key value; do
            case $key in
            voluntary_ctxt_switches: | nonvoluntary_ctxt_switches:) cs=$((cs + value)) ;;
            esac
        done <"$task/status" 2>/dev/null
        echo "${task##*/} $ns $cs $(tr ' ' _ <"$task/comm" 2>/dev/null)"
    done
}

# idle PID TAG [SECONDS]: measures PID over SECONDS (IDLE_SPELL by default); appends
# "cpu% wakeups/s xserver-cpu% rectangles/s kilopixels/s" to $WORK/TAG
# and the threads' shares to $WORK/TAG.threads. Threads are matched by id: one that ends during the spell
# (Qt's pooled threads end 30 s after their last job) drops out with its last few microseconds, one that
# starts counts from zero.
idle() {
    local pid=$1 tag=$2 spell=${3:-$IDLE_SPELL} t0 t1 x0 x1 rest probe rects pixels
    # What the program draws meanwhile, seen by the X server (see xprobe.c).
    "$XPROBE" --drawing "$WIN" "$spell" >"$WORK/drawing" &
    probe=$!
    read -r x0 rest <"/proc/$XVFB_PID/schedstat"
    sample "$pid" >"$WORK/before"
    t0=$(now_us)
    sleep "$spell"
    sample "$pid" >"$WORK/after"
    t1=$(now_us)
    read -r x1 rest <"/proc/$XVFB_PID/schedstat"
    wait "$probe"
    read -r rects pixels <"$WORK/drawing"
    awk -v dt=$((t1 - t0)) -v dx=$((x1 - x0)) -v rects="${rects:-0}" -v pixels="${pixels:-0}" \
        -v detail="$WORK/$tag.threads" '
        NR == FNR { ns[$1] = $2; cs[$1] = $3; next }
        {
            r = $2 - ns[$1]; c = $3 - cs[$1]; run += r; sw += c
            printf "%s %.4f %.2f\n", $4, r / (dt * 1000) * 100, c / (dt / 1e6) >>detail
        }
        END {
            s = dt / 1e6
            printf "%.4f %.2f %.4f %.2f %.2f\n", run / (dt * 1000) * 100, sw / s, dx / (dt * 1000) * 100,
                rects / s, pixels / 1000 / s
        }' \
        "$WORK/before" "$WORK/after" >>"$WORK/$tag"
}

# memory PID TAG: appends "rss_MB pss_MB" to $WORK/TAG.
memory() {
    local rss pss
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$1/status")
    pss=$(awk '/^Pss:/ { print $2 }' "/proc/$1/smaps_rollup")
    awk -v r="$rss" -v p="$pss" 'BEGIN { printf "%.1f %.1f\n", r / 1024, p / 1024 }' >>"$WORK/$2"
}

window_of() { xdotool search --pid "$1" --name "$2" 2>/dev/null | head -n 1; }
map_state() { xwininfo -id "$1" 2>/dev/null | awk -F': *' '/Map State/ { print $2 }'; }
is_state() { [ "$(map_state "$1")" = "$2" ]; }

# start PROGRAM TITLE [ARGS...]: starts a program in $WORK/app and waits for its window; sets APP_PID and
# WIN.
start() {
    local program=$1 title=$2
    shift 2
    write_settings
    (cd "$WORK/app" && exec "${RUN_ENV[@]}" "$program" "$@" >>"$WORK/stdout" 2>>"$WORK/stderr") &
    APP_PID=$!
    # The id is taken from the search that found it: a second search can come back empty while the window
    # manager reparents windows, and xwininfo waits for ever on an empty id.
    poll 15 eval 'WIN=$(window_of $APP_PID "^$title\$"); [ -n "$WIN" ]' || {
        echo "the window '$title' did not appear" >&2
        exit 1
    }
    poll 10 is_state "$WIN" IsViewable
}

minimise() {
    xdotool windowminimize "$WIN"
    poll 10 is_state "$WIN" IsUnMapped || {
        echo "minimising did not hide the window (map state: $(map_state "$WIN"))" >&2
        exit 1
    }
    sleep 2
}

# ---------------------------------------------------------------------------------------------------------
# Start-up (see xprobe.c): exec to the first mapped window, to the first frame drawn into it, and the CPU
# time used until the map

startup_runs() {
    local tag=$1 i out pid
    shift
    # One run first, not counted: it fills the page cache and the font cache.
    for i in $(seq 0 "$RUNS"); do
        write_settings
        out=$(cd "$WORK/app" && "${RUN_ENV[@]}" "$XPROBE" -t 20 "$@" 2>>"$WORK/stderr") || {
            echo "start-up run failed" >&2
            return 1
        }
        read -r _ _ _ pid <<<"$out"
        kill -TERM "$pid" 2>/dev/null
        poll 5 eval "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null
        [ "$i" -gt 0 ] && echo "$out" >>"$WORK/$tag"
    done
    return 0
}

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
if [ "$RINGS_ONLY" = 0 ]; then
    echo "Start-up ..."
    startup_runs startup-app "./zorvo-alarm-clock" || exit 1
    startup_runs startup-base "$BASELINE" || exit 1
fi

# ---------------------------------------------------------------------------------------------------------
# Idle. The program: shown with the alarm armed, then minimised to the tray; and, in a second process,
# minimised after one ring that was stopped (the sound device has been opened then). The baseline: shown.

if [ "$RINGS_ONLY" = 0 ]; then
    echo "Idle: the program shown, then minimised ..."
    for i in $(seq "$RUNS"); do
        start ./zorvo-alarm-clock "$MAIN_TITLE"
        sleep 3 # start-up settles: fonts, the first paints, the window manager's decorations
        memory "$APP_PID" mem-app
        idle "$APP_PID" idle-shown
        minimise
        idle "$APP_PID" idle-min
        stop_pid "$APP_PID"
        APP_PID=""
    done
fi

# ring_runs SUFFIX: the rings, each measured while it blinks and sounds, after Stop and minimised after it;
# the results go to the tags ringing, after-stop and idle-rung, each followed by SUFFIX.
ring_runs() {
    local suffix=$1 i
    for i in $(seq "$RUNS"); do
        # Any command-line text rings at once; the window blinks until "Stop" (the wide button at the bottom).
        start ./zorvo-alarm-clock "$MAIN_TITLE" ring
        poll 3 is_state "$WIN" IsUnMapped && poll 3 is_state "$WIN" IsViewable
        idle "$APP_PID" "ringing$suffix" "$RUNG_SPELL"
        # Stop is clicked again while the blinking hid the window when the click came.
        for _ in 1 2 3 4 5; do
            poll 3 is_state "$WIN" IsViewable
            xdotool mousemove --window "$WIN" 296 372 click 1
            sleep 1.2
            is_state "$WIN" IsViewable && break
        done
        is_state "$WIN" IsViewable || {
            echo "Stop did not end the blinking" >&2
            exit 1
        }
        idle "$APP_PID" "after-stop$suffix" 10
        minimise
        idle "$APP_PID" "idle-rung$suffix" "$RUNG_SPELL"
        stop_pid "$APP_PID"
        APP_PID=""
    done
}

echo "A ring through PulseAudio: while it blinks and sounds, after Stop, and minimised after it ..."
ring_runs ""
echo "A ring through PipeWire: while it blinks and sounds, after Stop, and minimised after it ..."
RUN_ENV=("${BASE_ENV[@]}" "${PIPEWIRE_ENV[@]}")
ring_runs -pw
RUN_ENV=("${BASE_ENV[@]}" "${PULSE_ENV[@]}")

echo "A ring to its first sound at the audio server ..."
if [ -x "$RING_BUILD/bench-ring-player" ] && [ -x "$RING_BUILD/bench-ring-to-sound" ]; then
    env "${PULSE_ENV[@]}" SDL_AUDIODRIVER=pulseaudio \
        "$RING_BUILD/bench-ring-to-sound" "$RING_BUILD/bench-ring-player" \
        --processes 10 --rings 3 >"$WORK/ring-to-sound" 2>&1
    env "${PIPEWIRE_ENV[@]}" SDL_AUDIODRIVER=pulseaudio \
        "$RING_BUILD/bench-ring-to-sound" "$RING_BUILD/bench-ring-player" \
        --processes 10 --rings 3 >"$WORK/ring-to-sound-pw" 2>&1
    # An alarm whose moment is known: the player is told 1.5 s ahead, in 10 fresh processes (each one's
    # first ring, which loads the sound plugin).
    echo "An alarm's first sound after its moment ..."
    env "${PULSE_ENV[@]}" SDL_AUDIODRIVER=pulseaudio "$RING_BUILD/bench-ring-to-sound" \
        "$RING_BUILD/bench-ring-player" --processes 10 --rings 1 --at 1500 >"$WORK/ring-at-moment" 2>&1
    env "${PIPEWIRE_ENV[@]}" SDL_AUDIODRIVER=pulseaudio "$RING_BUILD/bench-ring-to-sound" \
        "$RING_BUILD/bench-ring-player" --processes 10 --rings 1 --at 1500 >"$WORK/ring-at-moment-pw" 2>&1
fi

if [ "$RINGS_ONLY" = 0 ]; then
    echo "Idle: the baseline ..."
    for i in $(seq "$RUNS"); do
        start "$BASELINE" "Baseline clock"
        sleep 3
        memory "$APP_PID" mem-base
        idle "$APP_PID" idle-base
        stop_pid "$APP_PID"
        APP_PID=""
    done
fi
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)

# ---------------------------------------------------------------------------------------------------------
# Report

# stat TAG COLUMN [FORMAT]: "median [min-max]" of a column of a result file.
stat() {
    sort -g -k"$2","$2" "$WORK/$1" | awk -v c="$2" -v f="${3:-%.1f}" '
        { v[NR] = $c }
        END {
            m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf f " [" f "-" f "]", m, v[1], v[NR]
        }'
}
median() {
    sort -g -k"$2","$2" "$WORK/$1" |
        awk -v c="$2" '{ v[NR] = $c } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
verdict() { awk -v v="$(median "$1" "$2")" -v t="$3" 'BEGIN { print (v <= t) ? "met" : "MISSED" }'; }
# ratio TAG BASETAG COLUMN: the program's median over the floor's.
ratio() {
    awk -v a="$(median "$1" "$3")" -v b="$(median "$2" "$3")" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'
}
ratio_verdict() { awk -v r="$(ratio "$1" "$2" "$3")" -v t="$4" 'BEGIN { print (r != "-" && r <= t) ? "met" : "MISSED" }'; }

# threads TAG: each thread's mean share over the runs, by name.
threads() {
    awk -v runs="$RUNS" '{ cpu[$1] += $2; wake[$1] += $3 }
        END { for (n in cpu) printf "    %-18s %7.4f %%  %6.2f wake-ups/s\n", n, cpu[n] / runs, wake[n] / runs }' \
        "$WORK/$1.threads" | sort -k2 -g -r
}

row() { printf '%-44s | %-24s | %-24s | %-6s | %-12s | %s\n' "$@"; }
# The first ring's and the later rings' median, and maximum, from bench/ring's report.
# ring_median first|later [SUFFIX]
ring_median() {
    awk -v what="$1" '$1 == what && $3 == "median" { print $4 }' "$WORK/ring-to-sound${2:-}" 2>/dev/null
}
ring_max() {
    awk -v what="$1" '$1 == what && $6 == "max" { print $7 }' "$WORK/ring-to-sound${2:-}" 2>/dev/null
}
# moment_figure median|max [SUFFIX]: the first sound after the alarm's moment, from bench/ring's report.
moment_figure() {
    awk -v what="$1" '$1 == "at" && $2 == "moment" { print (what == "max") ? $7 : $4 }' \
        "$WORK/ring-at-moment${2:-}" 2>/dev/null
}
moment_verdict() {
    local v
    v=$(moment_figure max "${1:-}")
    [ -n "$v" ] && awk -v v="$v" 'BEGIN { print (v <= 50) ? "met" : "MISSED" }' || echo "not measured"
}
# ring_verdict first|later GOAL [SUFFIX]: the first ring's goal is for its maximum, the later rings' for
# their median.
ring_verdict() {
    local v
    if [ "$1" = first ]; then v=$(ring_max "$1" "${3:-}"); else v=$(ring_median "$1" "${3:-}"); fi
    [ -n "$v" ] && awk -v v="$v" -v t="$2" 'BEGIN { print (v <= t) ? "met" : "MISSED" }' || echo "not measured"
}

echo
echo "Medians of $RUNS runs [min-max]; idle spells of ${IDLE_SPELL} s (${RUNG_SPELL} s ringing and minimised"
echo "after a ring, 10 s after Stop); CPU as % of one core. The floor is the bare Qt clock of the same run."
echo "Load average before: $LOAD_BEFORE, after: $LOAD_AFTER ($(nproc) CPUs)."
echo
row "measure" "zorvo-alarm-clock" "floor (3 labels)" "ratio" "goal" ""
row "$(printf '%.0s-' {1..44})" "$(printf '%.0s-' {1..24})" "$(printf '%.0s-' {1..24})" "------" \
    "------------" "------"
if [ "$RINGS_ONLY" = 0 ]; then
    row "start-up: exec to window mapped (ms)" "$(stat startup-app 1)" "$(stat startup-base 1)" \
        "$(ratio startup-app startup-base 1)" "ratio <= 1.15" "$(ratio_verdict startup-app startup-base 1 1.15)"
    row "start-up: exec to first frame drawn (ms)" "$(stat startup-app 2)" "$(stat startup-base 2)" \
        "$(ratio startup-app startup-base 2)" "" ""
    row "start-up: CPU used until mapped (ms)" "$(stat startup-app 3)" "$(stat startup-base 3)" \
        "$(ratio startup-app startup-base 3)" "" ""
    row "RSS after start-up (MB)" "$(stat mem-app 1)" "$(stat mem-base 1)" "$(ratio mem-app mem-base 1)" \
        "ratio <= 1.10" "$(ratio_verdict mem-app mem-base 1 1.10)"
    row "PSS after start-up (MB)" "$(stat mem-app 2)" "$(stat mem-base 2)" "$(ratio mem-app mem-base 2)" "" ""
    row "CPU, shown, alarm armed (%)" "$(stat idle-shown 1 %.3f)" "$(stat idle-base 1 %.3f)" \
        "$(ratio idle-shown idle-base 1)" "ratio < 1" "$(ratio_verdict idle-shown idle-base 1 0.99)"
    row "CPU, minimised to the tray (%)" "$(stat idle-min 1 %.4f)" "" "" "<= 0.05" "$(verdict idle-min 1 0.05)"
fi
row "CPU, ringing: blinking and sound (%)" "$(stat ringing 1 %.3f)" "" "" "<= 1" "$(verdict ringing 1 1)"
row "CPU, ringing through PipeWire (%)" "$(stat ringing-pw 1 %.3f)" "" "" "<= 1" "$(verdict ringing-pw 1 1)"
row "CPU, the 10 s after Stop (%)" "$(stat after-stop 1 %.3f)" "" "" "" ""
row "CPU, the 10 s after Stop, PipeWire (%)" "$(stat after-stop-pw 1 %.3f)" "" "" "" ""
row "CPU, minimised after a ring and Stop (%)" "$(stat idle-rung 1 %.4f)" "" "" "<= 0.05" \
    "$(verdict idle-rung 1 0.05)"
row "CPU, minimised after a ring, PipeWire (%)" "$(stat idle-rung-pw 1 %.4f)" "" "" "<= 0.05" \
    "$(verdict idle-rung-pw 1 0.05)"
if [ "$RINGS_ONLY" = 0 ]; then
    row "wake-ups/s, shown" "$(stat idle-shown 2)" "$(stat idle-base 2)" "$(ratio idle-shown idle-base 2)" "" ""
    row "wake-ups/s, minimised" "$(stat idle-min 2)" "" "" "" ""
fi
row "wake-ups/s, ringing" "$(stat ringing 2)" "" "" "" ""
row "wake-ups/s, ringing through PipeWire" "$(stat ringing-pw 2)" "" "" "" ""
row "wake-ups/s, the 10 s after Stop" "$(stat after-stop 2)" "" "" "" ""
row "wake-ups/s, minimised after a ring and Stop" "$(stat idle-rung 2)" "" "" "" ""
if [ "$RINGS_ONLY" = 0 ]; then
    row "X server CPU, shown (%)" "$(stat idle-shown 3 %.3f)" "$(stat idle-base 3 %.3f)" \
        "$(ratio idle-shown idle-base 3)" "" ""
    row "X server CPU, minimised (%)" "$(stat idle-min 3 %.4f)" "" "" "" ""
    row "drawn, shown: rectangles/s" "$(stat idle-shown 4)" "$(stat idle-base 4)" "" "" ""
    row "drawn, shown: kilopixels/s" "$(stat idle-shown 5)" "$(stat idle-base 5)" "" "" ""
fi
row "ring to first sound, first ring, median / max (ms)" "$(ring_median first) / $(ring_max first)" "" "" \
    "max <= 50" "$(ring_verdict first 50)"
row "ring to first sound, later rings, median / max (ms)" "$(ring_median later) / $(ring_max later)" "" "" \
    "median <= 20" "$(ring_verdict later 20)"
row "the same through PipeWire, first ring (ms)" "$(ring_median first -pw) / $(ring_max first -pw)" "" "" \
    "max <= 50" "$(ring_verdict first 50 -pw)"
row "the same through PipeWire, later rings (ms)" "$(ring_median later -pw) / $(ring_max later -pw)" "" "" \
    "median <= 20" "$(ring_verdict later 20 -pw)"
row "alarm's moment to first sound, median / max (ms)" "$(moment_figure median) / $(moment_figure max)" "" "" \
    "max <= 50" "$(moment_verdict)"
row "the same through PipeWire, median / max (ms)" "$(moment_figure median -pw) / $(moment_figure max -pw)" \
    "" "" "max <= 50" "$(moment_verdict -pw)"
echo
echo "Threads (mean of the runs):"
# thread_report TAG WHAT: one spell's threads, when that spell was measured.
thread_report() {
    [ -s "$WORK/$1.threads" ] || return 0
    echo "  $2:"
    threads "$1"
}
thread_report idle-shown "the program, shown"
thread_report idle-min "the program, minimised"
thread_report ringing "the program, ringing"
thread_report ringing-pw "the program, ringing through PipeWire"
thread_report after-stop "the program, the 10 s after Stop"
thread_report after-stop-pw "the program, the 10 s after Stop, PipeWire"
thread_report idle-rung "the program, minimised after a ring and Stop"
thread_report idle-base "the baseline"
for suffix in "" -pw; do
    if [ -s "$WORK/ring-at-moment$suffix" ]; then
        echo
        echo "An alarm's moment to its first sound (bench/ring --at)$([ -n "$suffix" ] && echo ", through PipeWire"):"
        sed 's/^/  /' "$WORK/ring-at-moment$suffix"
    fi
    if [ -s "$WORK/ring-to-sound$suffix" ]; then
        echo
        echo "Ring to first sound (bench/ring)$([ -n "$suffix" ] && echo ", through PipeWire"):"
        grep -v '^process' "$WORK/ring-to-sound$suffix" | sed 's/^/  /'
    fi
done
if [ -s "$WORK/stderr" ]; then
    echo
    echo "Standard error of the programs (first 10 lines):"
    head -n 10 "$WORK/stderr" | sed 's/^/  | /'
fi
