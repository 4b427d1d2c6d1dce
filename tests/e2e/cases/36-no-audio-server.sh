# With no audio server and no sound card, a ring blinks as always and says so in exactly one line on
# standard error, whichever way SDL looks for a device (its own choice, or ALSA, PulseAudio or PipeWire
# named): libasound's own complaints at every attempt to open a device are not printed.
CASE_WM=icewm

run_case() {
    [ ! -e /dev/snd ] || log "this machine has sound devices (/dev/snd): ALSA may find one of them"
    mkdir -m 700 -p "$CASE_DIR/no-server"
    echo "autospawn = no" >"$CASE_DIR/client.conf"
    local driver lines
    for driver in "" alsa pulseaudio pipewire; do
        # An empty SDL_AUDIODRIVER lets SDL try each of its drivers in turn.
        CASE_ENV=(SDL_AUDIODRIVER="$driver" PULSE_SERVER="unix:$CASE_DIR/no-server/native"
            PULSE_CLIENTCONFIG="$CASE_DIR/client.conf" PIPEWIRE_RUNTIME_DIR="$CASE_DIR/no-server")
        : >"$CASE_DIR/stderr"
        start_program ring
        find_main_window
        wait_for 10 "a line on standard error about the audio device" \
            grep -q 'no audio device' "$CASE_DIR/stderr"
        # Each half-second of ringing tries the device again; a few seconds of blinking is several tries.
        observe_blinking "$MAIN_WIN" 6
        observe_blinking "$MAIN_WIN" 6
        observe_blinking "$MAIN_WIN" 6
        # Every line counts but the one that says a machine without a system bus cannot be kept awake.
        lines=$(grep -vc '^zorvo-alarm-clock: cannot keep the computer awake' "$CASE_DIR/stderr")
        [ "$lines" -eq 1 ] ||
            fail "SDL driver '${driver:-its own choice}': standard error has $lines lines, expected one"
        log "SDL driver '${driver:-its own choice}': $(grep -v 'cannot keep the computer awake' "$CASE_DIR/stderr")"
        click_control_in_blinking_window "$MAIN_WIN" big-stop
        stays_viewable "$MAIN_WIN" 1
        close_main_window
        expect_exit_0
    done
}
