# Helpers for the cases that hear the program through a real audio server: a private PulseAudio with one
# null sink, whose monitor is recorded with parec as raw 16-bit stereo at 48 kHz. Sourced by those cases
# after lib.sh. The server and the recorder are the case's own, started and stopped by PID.
#
# After start_audio_server, CASE_ENV points the program at the server, and $(recording) is the file that
# the recorder writes; restart_recording starts a new one.

AUDIO_DIR=""
AUDIO_PID=""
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

audio_server_answers() { PULSE_SERVER="unix:$AUDIO_DIR/native" pactl info >/dev/null 2>&1; }

launch_audio_server() {
    HOME="$AUDIO_DIR" XDG_RUNTIME_DIR="$AUDIO_DIR/runtime" \
        pulseaudio --system=false -n -F "$AUDIO_DIR/server.pa" --exit-idle-time=-1 --daemonize=no \
        --log-target=stderr >>"$AUDIO_DIR/server.log" 2>&1 &
    AUDIO_PID=$!
    echo "$AUDIO_PID" >>"$E2E_WORK/pids"
    wait_for 10 "the audio server to answer" audio_server_answers
    log "audio server up (pid $AUDIO_PID)"
}

start_audio_server() {
    command -v pulseaudio >/dev/null && command -v parec >/dev/null && command -v pactl >/dev/null ||
        fail "pulseaudio, parec and pactl are needed (scripts/install-deps.sh installs them)"
    AUDIO_DIR="$CASE_DIR/audio"
    mkdir -p "$AUDIO_DIR" && mkdir -m 700 -p "$AUDIO_DIR/runtime"
    cat >"$AUDIO_DIR/server.pa" <<EOT
load-module module-native-protocol-unix auth-anonymous=1 socket=$AUDIO_DIR/native
load-module module-null-sink sink_name=alarm rate=48000 channels=2 format=s16le
set-default-sink alarm
EOT
    # A client that finds no server gives up instead of starting one of its own.
    echo "autospawn = no" >"$AUDIO_DIR/client.conf"
    launch_audio_server
    CASE_ENV+=(SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$AUDIO_DIR/native"
        PULSE_CLIENTCONFIG="$AUDIO_DIR/client.conf")
    restart_recording
    trap 'stop_leftover_program; stop_audio_server' EXIT
}

# Starts recording the sink's monitor into a new file.
restart_recording() {
    stop_recorder
    RECORDING_COUNT=$((RECORDING_COUNT + 1))
    RECORDING="$AUDIO_DIR/recording-$RECORDING_COUNT.raw"
    : >"$RECORDING"
    PULSE_SERVER="unix:$AUDIO_DIR/native" PULSE_CLIENTCONFIG="$AUDIO_DIR/client.conf" \
        parec --device=alarm.monitor --format=s16le --rate=48000 --channels=2 --latency-msec=20 \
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

# Ends the server the hard way, as a crash would.
kill_audio_server() {
    kill -KILL "$AUDIO_PID" 2>/dev/null
    wait "$AUDIO_PID" 2>/dev/null
    AUDIO_PID=""
    stop_recorder
    log "audio server killed"
}

stop_audio_server() {
    stop_recorder
    [ -n "$AUDIO_PID" ] || return 0
    kill -CONT "$AUDIO_PID" 2>/dev/null
    kill -TERM "$AUDIO_PID" 2>/dev/null
    poll 5 eval "! kill -0 $AUDIO_PID 2>/dev/null" || kill -KILL "$AUDIO_PID" 2>/dev/null
    wait "$AUDIO_PID" 2>/dev/null
    AUDIO_PID=""
}

# A stream plays to the sink: the program's, as nothing else plays in these cases.
program_plays_to_server() {
    [ -n "$(PULSE_SERVER="unix:$AUDIO_DIR/native" pactl list short sink-inputs 2>/dev/null)" ]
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
