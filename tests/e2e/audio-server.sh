# Helpers for the cases that hear the program through a real audio server, one of the case's own in a
# private runtime directory under the case's directory: PipeWire (pipewire, wireplumber and its PulseAudio
# service pipewire-pulse), as most desktops run today, or a plain PulseAudio. Either plays to one null sink,
# "alarm", whose monitor is recorded with parec as raw 16-bit stereo at 48 kHz. Sourced by those cases after
# lib.sh. The server and the recorder are the case's own, started and stopped by PID.
#
# After start_audio_server [pipewire|pulseaudio], CASE_ENV points the program at the server through SDL's
# PulseAudio driver (use_sdl_driver picks another), and $(recording) is the file that the recorder writes;
# restart_recording starts a new one.

AUDIO_KIND=""
AUDIO_DIR=""
AUDIO_PID=""    # the server itself: pulseaudio, or pipewire
AUDIO_PIDS=()   # every process of the server
AUDIO_BUS_PID="" # the session bus that wireplumber needs, which stays while the server restarts
RECORDER_PID=""
RECORDING=""
RECORDING_COUNT=0

# sound-check (tests/e2e/tools/SoundCheck.cpp) comes from the build: ctest passes its path; run by hand,
# it lies in the build's tests directory beside the program.
sound_check() {
    local tool=${E2E_SOUND_CHECK:-$(dirname "$E2E_PROGRAM")/tests/sound-check}
    [ -x "$tool" ] || fail "no sound-check tool at $tool (build the target sound-check)"
    "$tool" "$@"
}

# Where the server's PulseAudio protocol listens: PulseAudio's own, or pipewire-pulse's.
pulse_socket() {
    if [ "$AUDIO_KIND" = pipewire ]; then
        echo "$AUDIO_DIR/runtime/pulse/native"
    else
        echo "$AUDIO_DIR/native"
    fi
}

# Runs a PulseAudio client (pactl, parec) against the case's server, never starting one of its own.
pulse_client() { PULSE_SERVER="unix:$(pulse_socket)" PULSE_CLIENTCONFIG="$AUDIO_DIR/client.conf" "$@"; }

audio_server_answers() { pulse_client pactl info >/dev/null 2>&1; }
# The null sink is there and is where new streams go.
alarm_sink_is_default() { [ "$(pulse_client pactl get-default-sink 2>/dev/null)" = alarm ]; }

# server_process NAME COMMAND...: starts one process of the server in its private environment.
server_process() {
    local name=$1
    shift
    env HOME="$AUDIO_DIR" XDG_RUNTIME_DIR="$AUDIO_DIR/runtime" PIPEWIRE_RUNTIME_DIR="$AUDIO_DIR/runtime" \
        XDG_CONFIG_HOME="$AUDIO_DIR/config" XDG_STATE_HOME="$AUDIO_DIR/state" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$AUDIO_DIR/session-bus" \
        "$@" >>"$AUDIO_DIR/$name.log" 2>&1 &
    AUDIO_PIDS+=($!)
    echo "$!" >>"$E2E_WORK/pids"
}

launch_audio_server() {
    AUDIO_PIDS=()
    if [ "$AUDIO_KIND" = pipewire ]; then
        # A killed server leaves its socket behind: the wait below must see the new server's.
        rm -f "$AUDIO_DIR/runtime/pipewire-0" "$AUDIO_DIR/runtime/pipewire-0.lock"
        server_process pipewire pipewire
        AUDIO_PID=$!
        wait_for 10 "PipeWire's socket" test -S "$AUDIO_DIR/runtime/pipewire-0"
        server_process wireplumber wireplumber
        server_process pipewire-pulse pipewire-pulse
    else
        server_process server pulseaudio --system=false -n -F "$AUDIO_DIR/server.pa" --exit-idle-time=-1 \
            --daemonize=no --log-target=stderr
        AUDIO_PID=$!
    fi
    wait_for 10 "the audio server to answer" audio_server_answers
    wait_for 10 "the null sink to be the default" alarm_sink_is_default
    log "audio server up ($AUDIO_KIND, pid $AUDIO_PID)"
}

# start_audio_server [pipewire|pulseaudio [unrecorded]]: PipeWire unless told otherwise; the sink's monitor
# is recorded from the start unless told "unrecorded" (restart_recording starts it later).
start_audio_server() {
    AUDIO_KIND=${1:-pipewire}
    command -v parec >/dev/null && command -v pactl >/dev/null ||
        fail "parec and pactl are needed (scripts/install-deps.sh installs them)"
    AUDIO_DIR="$CASE_DIR/audio"
    mkdir -p "$AUDIO_DIR" && mkdir -m 700 -p "$AUDIO_DIR/runtime"
    if [ "$AUDIO_KIND" = pipewire ]; then
        command -v pipewire >/dev/null && command -v wireplumber >/dev/null &&
            command -v pipewire-pulse >/dev/null ||
            fail "pipewire, wireplumber and pipewire-pulse are needed (scripts/install-deps.sh installs them)"
        mkdir -p "$AUDIO_DIR/config/pipewire/pipewire.conf.d" "$AUDIO_DIR/config/wireplumber/main.lua.d" \
            "$AUDIO_DIR/config/wireplumber/bluetooth.lua.d"
        cat >"$AUDIO_DIR/config/pipewire/pipewire.conf.d/alarm-sink.conf" <<EOT
context.objects = [
    { factory = adapter
        args = {
            factory.name = support.null-audio-sink
            node.name = alarm
            node.description = alarm
            media.class = Audio/Sink
            audio.rate = 48000
            audio.channels = 2
            audio.position = [ FL FR ]
            monitor.channel-volumes = true
        }
    }
]
EOT
        # The machine's own devices and Bluetooth are none of the case's business.
        cat >"$AUDIO_DIR/config/wireplumber/main.lua.d/90-alarm.lua" <<EOT
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
EOT
        echo "bluez_monitor.enabled = false" >"$AUDIO_DIR/config/wireplumber/bluetooth.lua.d/90-alarm.lua"
        # wireplumber ends at once without a session bus.
        dbus-daemon --session --address="unix:path=$AUDIO_DIR/session-bus" --nofork --nopidfile \
            >>"$AUDIO_DIR/session-bus.log" 2>&1 &
        AUDIO_BUS_PID=$!
        echo "$AUDIO_BUS_PID" >>"$E2E_WORK/pids"
        wait_for 5 "the audio server's session bus" test -S "$AUDIO_DIR/session-bus"
    else
        command -v pulseaudio >/dev/null || fail "pulseaudio is needed (scripts/install-deps.sh installs it)"
        cat >"$AUDIO_DIR/server.pa" <<EOT
load-module module-native-protocol-unix auth-anonymous=1 socket=$AUDIO_DIR/native
load-module module-null-sink sink_name=alarm rate=48000 channels=2 format=s16le
set-default-sink alarm
EOT
    fi
    # A client that finds no server gives up instead of starting one of its own.
    echo "autospawn = no" >"$AUDIO_DIR/client.conf"
    launch_audio_server
    use_sdl_driver pulseaudio
    [ "${2:-}" = unrecorded ] || restart_recording
    trap 'stop_leftover_program; stop_audio_server' EXIT
}

# use_sdl_driver pulseaudio|pipewire|alsa: the SDL audio driver that the program plays through. ALSA
# reaches the server through the PulseAudio plugin for libasound (libasound2-plugins), which its
# configuration makes the default device whenever a PulseAudio server answers, as pipewire-pulse does.
use_sdl_driver() {
    CASE_ENV+=(SDL_AUDIODRIVER="$1" PULSE_SERVER="unix:$(pulse_socket)"
        PULSE_CLIENTCONFIG="$AUDIO_DIR/client.conf" PIPEWIRE_RUNTIME_DIR="$AUDIO_DIR/runtime")
}

# Starts recording the sink's monitor into a new file.
restart_recording() {
    stop_recorder
    RECORDING_COUNT=$((RECORDING_COUNT + 1))
    RECORDING="$AUDIO_DIR/recording-$RECORDING_COUNT.raw"
    : >"$RECORDING"
    pulse_client parec --device=alarm.monitor --format=s16le --rate=48000 --channels=2 --latency-msec=20 \
        >"$RECORDING" 2>>"$AUDIO_DIR/parec.log" &
    RECORDER_PID=$!
    echo "$RECORDER_PID" >>"$E2E_WORK/pids"
    # The null sink plays silence when nothing else plays, so a live recording always grows.
    wait_for 5 "the recording to start" recording_grew_past 1
}

recording() { echo "$RECORDING"; }
recording_size() { stat -c %s "$RECORDING" 2>/dev/null || echo 0; }
recording_grew_past() { (($(recording_size) >= $1)); }

stop_recorder() {
    [ -n "$RECORDER_PID" ] || return 0
    kill -TERM "$RECORDER_PID" 2>/dev/null
    wait "$RECORDER_PID" 2>/dev/null
    RECORDER_PID=""
}

# Ends the server the hard way, as a crash would: every process of it at once.
kill_audio_server() {
    local pid
    for pid in "${AUDIO_PIDS[@]}"; do
        kill -KILL "$pid" 2>/dev/null
    done
    for pid in "${AUDIO_PIDS[@]}"; do
        wait "$pid" 2>/dev/null
    done
    AUDIO_PID=""
    AUDIO_PIDS=()
    stop_recorder
    log "audio server killed"
}

stop_audio_server() {
    local pid
    stop_recorder
    for pid in "${AUDIO_PIDS[@]}"; do
        kill -CONT "$pid" 2>/dev/null
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in "${AUDIO_PIDS[@]}"; do
        poll 5 eval "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    AUDIO_PID=""
    AUDIO_PIDS=()
    if [ -n "$AUDIO_BUS_PID" ]; then
        kill -TERM "$AUDIO_BUS_PID" 2>/dev/null
        wait "$AUDIO_BUS_PID" 2>/dev/null
        AUDIO_BUS_PID=""
    fi
}

# A stream plays to the sink: the program's, as nothing else plays in these cases.
program_plays_to_server() {
    [ -n "$(pulse_client pactl list short sink-inputs 2>/dev/null)" ]
}

# Streams that the server has seen start since watch_new_streams, one line each (pactl subscribe's events).
watch_new_streams() {
    STREAM_EVENTS="$AUDIO_DIR/stream-events-$RECORDING_COUNT.txt"
    pulse_client stdbuf -oL pactl subscribe >"$STREAM_EVENTS" 2>&1 &
    STREAM_WATCHER_PID=$!
    echo "$STREAM_WATCHER_PID" >>"$E2E_WORK/pids"
}
new_streams() { grep -c "'new' on sink-input" "$STREAM_EVENTS"; }
stop_watching_streams() {
    kill -TERM "$STREAM_WATCHER_PID" 2>/dev/null
    wait "$STREAM_WATCHER_PID" 2>/dev/null
}

# recorded_sound_after OFFSET: some sample recorded after byte OFFSET is not zero.
recorded_sound_after() {
    [ "$(tail -c +"$(($1 + 1))" "$RECORDING" | tr -d '\000' | head -c 1 | wc -c)" -gt 0 ]
}

# expect_loop FROM_BYTE HZ WINDOW_SECONDS PERIOD_FRAMES WHAT [SKIP_SECONDS]: from the first sound after
# FROM_BYTE (SKIP_SECONDS later), the recording has the pitch HZ and repeats every PERIOD_FRAMES without a
# gap. Waits (boundedly) until enough has been recorded for two loops.
expect_loop() {
    local from=$1 hz=$2 window=$3 period=$4 what=$5 skip=${6:-0} deadline result status
    deadline=$(($(now_us) + 20000000))
    while true; do
        result=$(sound_check loop "$RECORDING" "$from" "$hz" "$window" "$period" "$skip")
        status=$?
        [ "$status" -ne 3 ] && break
        (($(now_us) >= deadline)) && fail "$what: not enough was recorded within 20 s: $result"
        sleep 0.2
    done
    [ "$status" -eq 0 ] || fail "$what: $(echo "$result" | tr '\n' ' ')"
    log "$what: $(echo "$result" | tr '\n' ' ')"
}

# The last quarter second recorded is silence.
recording_ends_silent() {
    local size
    size=$(recording_size)
    ((size >= 48000)) && sound_check silent "$RECORDING" $((size - 48000)) >/dev/null
}

# After a stop, the server goes on recording (its null sink plays silence), and all of it is silence. A
# recording that stopped growing proves nothing, so it fails the case.
expect_recorded_silence() {
    local from
    # What the server had already taken from the program before the stop may still come through first.
    wait_for 5 "silence after the stop" recording_ends_silent
    from=$(recording_size)
    poll 3 recording_grew_past $((from + 96000)) ||
        fail "the recording stopped growing after the stop: no data is not silence"
    sound_check silent "$RECORDING" "$from" >"$AUDIO_DIR/silence.txt" ||
        fail "sound goes on after the stop: $(cat "$AUDIO_DIR/silence.txt")"
    log "silence after the stop: $(cat "$AUDIO_DIR/silence.txt")"
}

# seconds_until DEADLINE_US: the time left until that moment, in seconds with a fraction (0 once past).
seconds_until() {
    local left=$(($1 - $(now_us)))
    ((left > 0)) || left=0
    printf '%d.%06d\n' $((left / 1000000)) $((left % 1000000))
}

# ring_through_server_restarts SDL_DRIVER: the program rings with the chime through PipeWire and that SDL
# driver; the whole server is killed and started again mid-ring, twice, and each time the ring is heard
# again within 2 s of the server's return; "Stop" then silences it.
ring_through_server_restarts() {
    start_audio_server pipewire
    use_sdl_driver "$1"
    write_settings <<EOT
[START-UP]
SoundFile=C:\\Windows\\Media\\Chord.wav
EOT
    local before returned round heard
    before=$(recording_size)
    start_program ring
    find_main_window
    wait_for 10 "the chime at the server" recorded_sound_after "$before"
    for round in 1 2; do
        kill_audio_server
        sleep 0.5 # the server stays away for a while, as a crashed one does
        launch_audio_server
        returned=$(now_us)
        restart_recording
        poll "$(seconds_until $((returned + 2000000)))" recorded_sound_after 0 ||
            fail "round $round: the ring was not heard within 2 s of the server's return"
        heard=$((($(now_us) - returned) / 1000))
        log "round $round: heard again at most $heard ms after the server answered"
    done
    # A freshly started server may drop a buffer while it settles; the loop is judged once it has. SDL's
    # PipeWire driver (SDL 2.26) drops and repeats pieces of 512 frames when the machine is busy, with or
    # without a restart, so through it the loop is not judged sample for sample.
    restart_recording
    if [ "$1" = pipewire ]; then
        wait_for 5 "the chime after the restarts" recorded_sound_after $((48000 * 4))
    else
        expect_loop 0 0 0.35 124800 "the chime after the restarts"
    fi
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    expect_recorded_silence
    close_main_window
    expect_exit_0
}
