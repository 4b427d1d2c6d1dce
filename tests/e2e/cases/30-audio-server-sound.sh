# Heard through PipeWire, as most desktops run it (SDL's PulseAudio driver and pipewire-pulse): the chime
# and WAV files of three formats come out at their pitch and loop without a gap, and "Stop" silences the
# ring while the server goes on playing silence.
CASE_WM=icewm
source "$E2E_DIR/audio-server.sh"

# ring_with SOUND_NAME: starts the program with that sound and a command line, which rings at once;
# RING_FROM is the recording's size just before.
ring_with() {
    write_settings <<EOT
[START-UP]
SoundFile=$1
EOT
    RING_FROM=$(recording_size)
    start_program ring
    find_main_window
}

run_case() {
    start_audio_server

    # The chime: its first strike is G5 (784 Hz) alone; it loops every 2.6 s.
    ring_with "C:\\Windows\\Media\\Chord.wav"
    observe_blinking "$MAIN_WIN" 6
    expect_loop "$RING_FROM" 783.99 0.35 124800 "the chime"
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1
    expect_recorded_silence
    close_main_window
    expect_exit_0

    # WAV files of three formats, each half a second long (24000 frames at 48 kHz) with its own tone. The
    # chime may fill in while a file loads, so each is judged from its third loop on.
    local sound format channels rate hz frames wav
    for sound in "u8 1 8000 440 4000" "s16 2 44100 1000 22050" "f32 2 48000 2500 24000"; do
        read -r format channels rate hz frames <<<"$sound"
        wav="$CASE_DIR/tone-$format-$rate.wav"
        sound_check wav "$wav" "$format" "$channels" "$rate" "$hz" "$frames" || fail "could not write $wav"
        ring_with "$wav"
        expect_loop "$RING_FROM" "$hz" 0.4 24000 "$format, $channels channel(s), $rate Hz" 1.0
        click_control_in_blinking_window "$MAIN_WIN" big-stop
        expect_recorded_silence
        close_main_window
        expect_exit_0
    done
}
