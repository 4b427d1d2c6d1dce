# Through a plain PulseAudio, as some desktops still run: a ring opens one stream with a small buffer, for
# a quick first sound, and one with its large buffer after the chime's first pass, and keeps that also when
# nothing has recorded the server's null sink, which then holds a new stream for up to two seconds before
# it asks for more (a stream opened anew each time would play its first moment over and over, each time
# with the small buffer), and the chime loops whole. Then the server goes away mid-ring: while it hangs, the window still blinks and
# "Stop" works; when it is killed and started again, the sound is back within 2 s of the server answering.
CASE_WM=icewm
source "$E2E_DIR/audio-server.sh"

# blinking_for SECONDS: the window goes on blinking for at least that long.
blinking_for() {
    local until=$(($(now_us) + $1 * 1000000))
    while (($(now_us) < until)); do
        observe_blinking "$MAIN_WIN" 6
    done
}

run_case() {
    start_audio_server pulseaudio unrecorded
    write_settings <<EOT
[START-UP]
SoundFile=C:\\Windows\\Media\\Chord.wav
EOT

    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    watch_new_streams
    click_control "$MAIN_WIN" ring-now
    wait_for 5 "the program's stream at the server" program_plays_to_server
    # The sink holds each stream for a while; the program waits for it rather than opening another.
    blinking_for 10
    [ "$(new_streams)" -eq 2 ] ||
        fail "the ring opened $(new_streams) streams to the server in its first 10 s while nothing recorded it"
    local latency
    latency=$(pulse_client pactl list sink-inputs | awk '/Buffer Latency:/ { print $3 }')
    [ "${latency:-0}" -ge 100000 ] ||
        fail "the ring's stream holds ${latency:-no} microseconds 10 s into the ring, not the large buffer"
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stop_watching_streams
    log "the ring kept its one stream while nothing recorded the sink"
    restart_recording

    local from
    from=$(recording_size)
    click_control "$MAIN_WIN" ring-now
    expect_loop "$from" 783.99 0.35 124800 "the chime through a plain PulseAudio"
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    expect_recorded_silence

    # A server that does not answer holds up nothing that the user sees.
    kill -STOP "$AUDIO_PID"
    log "audio server stopped (SIGSTOP)"
    click_control "$MAIN_WIN" ring-now
    observe_blinking "$MAIN_WIN" 6
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1
    log "the window blinked and stopped while the audio server hung"
    kill -CONT "$AUDIO_PID"
    # The recording missed what the server could not serve; a new one starts clean.
    restart_recording
    expect_recorded_silence

    # Killed and started again mid-ring: the program finds the new server by itself.
    local before restarted
    before=$(recording_size)
    click_control "$MAIN_WIN" ring-now
    wait_for 5 "the chime at the server" recorded_sound_after "$before"
    local round
    for round in 1 2; do
        kill_audio_server
        sleep 0.5 # the server stays away for a while, as a crashed one does
        launch_audio_server
        restarted=$(now_us)
        # The server's own list of what plays to it; the recorder takes too long to start to time this.
        wait_for 2 "the program to play to the restarted server within 2 s (round $round)" program_plays_to_server
        log "round $round: the program plays again $((($(now_us) - restarted) / 1000)) ms after the server answered"
        restart_recording
        wait_for 5 "the sound in a recording from the restarted server (round $round)" recorded_sound_after 0
    done
    # A freshly started server may drop a buffer while it settles; the loop is judged once it has.
    restart_recording
    # The recording starts anywhere in the chime, so only its loop of 2.6 s is judged here; its pitch is
    # judged from its beginning in 30-audio-server-sound.
    expect_loop 0 0 0.35 124800 "the chime after the restarts"

    click_control_in_blinking_window "$MAIN_WIN" big-stop
    expect_recorded_silence
    close_main_window
    expect_exit_0
}
