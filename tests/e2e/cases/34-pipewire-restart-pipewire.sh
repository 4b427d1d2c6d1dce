# PipeWire killed and started again mid-ring, twice, with SDL's PipeWire driver, which never says that the
# server went away: the ring is heard again within 2 s of the server's return each time, and "Stop"
# silences it.
CASE_WM=icewm
source "$E2E_DIR/audio-server.sh"

run_case() {
    ring_through_server_restarts pipewire
}
