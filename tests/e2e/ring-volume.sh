# What a ring does to the output's mute and volume, heard through a real audio server: the cases
# 37-ring-volume-pipewire and 38-ring-volume-pulseaudio run the same steps on either kind. Sourced after
# audio-server.sh.
#
# The sink's monitor is what is recorded, so the sink's volume and mute must reach it: PipeWire's null sink
# is made with monitor.channel-volumes, PulseAudio's applies them as it mixes. check_monitor_carries_volume
# proves it with a test tone before anything is judged by ear.

# The sink's volume in pactl's percentages, one line per channel.
sink_percentages() { pulse_client pactl get-sink-volume alarm 2>/dev/null | grep -o '[0-9]*%' | tr -d %; }
sink_mute() { pulse_client pactl get-sink-mute alarm 2>/dev/null | sed 's/^Mute: //'; }
# sink_is yes|no PERCENT: muted or not, and every channel at that volume.
sink_is() {
    [ "$(sink_mute)" = "$1" ] && [ -n "$(sink_percentages)" ] && [ -z "$(sink_percentages | grep -vx "$2")" ]
}
# sink_audible_at_least PERCENT: not muted, and every channel at that volume or louder.
sink_audible_at_least() {
    local percent
    [ "$(sink_mute)" = no ] || return 1
    for percent in $(sink_percentages); do
        ((percent >= $1)) || return 1
    done
    [ -n "$(sink_percentages)" ]
}
# set_sink yes|no PERCENT: as the user sets it in the desktop's sound settings.
set_sink() {
    pulse_client pactl set-sink-volume alarm "$2%" && pulse_client pactl set-sink-mute alarm "$1" ||
        fail "could not set the sink"
    wait_for 5 "the sink at $2 % (muted: $1)" sink_is "$1" "$2"
}
describe_sink() { echo "muted: $(sink_mute), volume: $(sink_percentages | tr '\n' ' ')"; }

# peak_from BYTE: the loudest sample recorded after BYTE, in whole dBFS (-999 for silence).
peak_from() {
    local peak
    peak=$(sound_check peak "$RECORDING" "$1" | head -n 1)
    [ "$peak" = -inf ] && echo -999 || printf '%.0f\n' "$peak"
}

# tone_peak yes|no PERCENT: the test tone played to the sink set so, and its loudest sample at the monitor.
tone_peak() {
    local from
    set_sink "$1" "$2"
    from=$(recording_size)
    pulse_client paplay "$CASE_DIR/tone.wav" || fail "paplay could not play the test tone"
    # Half a second of tone; the recorder's 20 ms of latency is well inside one second more.
    wait_for 5 "the test tone to be recorded" recording_grew_past $((from + 48000 * 4 * 3 / 2))
    peak_from "$from"
}

check_monitor_carries_volume() {
    local full half muted
    # A 1 kHz tone whose peak is 0.75 of full scale: -2.5 dBFS.
    sound_check wav "$CASE_DIR/tone.wav" s16 2 48000 1000 24000 || fail "could not write the test tone"
    full=$(tone_peak no 100)
    half=$(tone_peak no 50)
    muted=$(tone_peak yes 100)
    log "the test tone at the monitor: $full dBFS at 100 %, $half dBFS at 50 %, ${muted/-999/silence} muted"
    # Volumes are cubic: 50 % is -18 dB.
    ((full >= -4 && full <= -1)) || fail "the monitor does not carry the tone at full volume ($full dBFS)"
    ((half >= -23 && half <= -18)) || fail "the monitor does not carry the sink's volume ($half dBFS at 50 %)"
    ((muted == -999)) || fail "the monitor does not carry the sink's mute ($muted dBFS muted)"
}

# ring [RINGVOLUME]: the program rings with the chime at once (command-line text); RING_FROM is the
# recording's size just before.
ring() {
    {
        echo "[START-UP]"
        echo 'SoundFile=C:\Windows\Media\Chord.wav'
        [ -z "${1:-}" ] || echo "RingVolume=$1"
    } | write_settings
    RING_FROM=$(recording_size)
    start_program ring
    find_main_window
    wait_for 10 "the ring's stream at the server" program_plays_to_server
}

# Stop, then the close: once the program has ended, whatever it gives back has been given back.
stop_ring_and_close() {
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1
    close_main_window
    expect_exit_0
}

# The chime has been recorded at a level that wakes: at 10 %, it peaks near -61 dBFS; at 50 %, near -19.
heard_loud() {
    local peak
    wait_for 10 "the chime at the server" recorded_sound_after "$RING_FROM"
    # Its loudest strike comes within its first 2.6 s loop.
    wait_for 10 "a whole loop of the chime" recording_grew_past $((RING_FROM + 48000 * 4 * 3))
    peak=$(peak_from "$RING_FROM")
    log "$1: the chime peaks at $peak dBFS while ringing ($(describe_sink))"
    ((peak >= -25)) || fail "$1: the chime peaks at $peak dBFS while ringing, too quiet to wake anyone"
}

# The ring's stream as the desktop's sound settings list it.
expect_stream_properties() {
    local streams property
    streams=$(pulse_client pactl list sink-inputs)
    for property in "application.name = \"Zorvo's Alarm Clock\"" \
        'application.icon_name = "zorvo-alarm-clock"' 'media.name = "Alarm"' 'media.role = "alarm"'; do
        grep -qF "$property" <<<"$streams" || fail "the ring's stream has no $property:" \
            "$(grep -E 'application|media' <<<"$streams" | tr -s ' \t' ' ')"
    done
    log "the ring's stream: $(grep -E 'application.name|application.icon_name|media.name|media.role' \
        <<<"$streams" | tr -s ' \t' ' ' | tr '\n' ';')"
}

run_ring_volume_case() {
    start_audio_server "$1"
    check_monitor_carries_volume

    # Muted at 40 %: heard while ringing, muted at 40 % again after Stop.
    set_sink yes 40
    ring
    wait_for 5 "the sink unmuted at 50 % while ringing" sink_is no 50
    heard_loud "muted at 40 %"
    expect_stream_properties
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    wait_for 5 "the sink muted at 40 % again after Stop" sink_is yes 40
    log "after Stop: $(describe_sink)"
    close_main_window
    expect_exit_0

    # At 10 %: at least the floor while ringing, 10 % after Stop.
    set_sink no 10
    ring
    wait_for 5 "the sink at the floor while ringing" sink_audible_at_least 50
    heard_loud "at 10 %"
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    wait_for 5 "the sink at 10 % again after Stop" sink_is no 10
    close_main_window
    expect_exit_0

    # The user sets 80 % mid-ring: 80 % stays.
    set_sink no 10
    ring
    wait_for 5 "the sink at the floor while ringing" sink_audible_at_least 50
    set_sink no 80
    stop_ring_and_close
    sink_is no 80 || fail "the user's 80 % was not kept: $(describe_sink)"
    log "the user's 80 % kept: $(describe_sink)"

    # Already at 70 %: untouched during and after the ring.
    set_sink no 70
    ring
    heard_loud "at 70 %"
    sink_is no 70 || fail "a sink at 70 % was changed while ringing: $(describe_sink)"
    stop_ring_and_close
    sink_is no 70 || fail "a sink at 70 % was changed by the ring: $(describe_sink)"

    # RingVolume=0 leaves the output alone: on a muted sink the ring is silent.
    set_sink yes 40
    ring 0
    wait_for 10 "three seconds of the ring recorded" recording_grew_past $((RING_FROM + 48000 * 4 * 3))
    sound_check silent "$RECORDING" "$RING_FROM" >"$AUDIO_DIR/ring-volume-0.txt" ||
        fail "RingVolume=0: the ring was heard on a muted sink: $(cat "$AUDIO_DIR/ring-volume-0.txt")"
    sink_is yes 40 || fail "RingVolume=0: the sink was changed while ringing: $(describe_sink)"
    stop_ring_and_close
    sink_is yes 40 || fail "RingVolume=0: the sink was changed by the ring: $(describe_sink)"
    log "RingVolume=0: silent on the muted sink, which stayed as it was"

    if [ "$1" = pipewire ]; then
        # Through SDL's own PipeWire driver, which SDL 2.30 and later choose on PipeWire 1.0 and later.
        use_sdl_driver pipewire
        set_sink yes 40
        ring
        wait_for 5 "the sink unmuted at 50 % while ringing, through SDL's PipeWire driver" sink_is no 50
        heard_loud "muted at 40 %, through SDL's PipeWire driver"
        expect_stream_properties
        click_control_in_blinking_window "$MAIN_WIN" big-stop
        wait_for 5 "the sink muted at 40 % again after Stop, through SDL's PipeWire driver" sink_is yes 40
        close_main_window
        expect_exit_0
        use_sdl_driver pulseaudio
    fi

    # The server gone at Stop: nothing given back, nothing crashes, one line.
    set_sink yes 40
    : >"$CASE_DIR/stderr"
    ring
    wait_for 5 "the sink unmuted at 50 % while ringing" sink_is no 50
    kill_audio_server
    stop_ring_and_close
    local said
    said=$(grep -c 'audio server is gone' "$CASE_DIR/stderr")
    [ "$said" -eq 1 ] || fail "the server gone at Stop: $said lines about it: $(cat "$CASE_DIR/stderr")"
    log "the server gone at Stop: $(grep 'audio server is gone' "$CASE_DIR/stderr")"
}
