# A ring through PipeWire (pipewire-pulse) makes a muted or quiet output audible and gives its mute and volume
# back after Stop, keeps what the user sets during the ring, leaves an audible output and RingVolume=0 alone,
# names its stream for the desktop's sound settings (through SDL's PulseAudio and PipeWire drivers), and gives
# nothing back to a server that is gone.
CASE_WM=icewm
source "$E2E_DIR/audio-server.sh"
source "$E2E_DIR/ring-volume.sh"

run_case() {
    run_ring_volume_case pipewire
}
