#!/usr/bin/env bash
# The time from a ring to its first sound at the audio server, first ring and later rings (goals: 50 ms and
# 20 ms). Builds bench-ring-player and bench-ring-to-sound in build-bench/ (Release), starts a private
# PulseAudio with a null sink, and runs the measurement (see bench/ring/RingToSound.cpp). Not a test.
#
#   bash bench/ring/run.sh [--build DIR] [--processes N] [--rings N] [--sound NAME] [--bare]
#
# --build DIR uses the benchmark programs already built in DIR instead of building them; the sound plugin
# must lie beside them there, as the build puts it. --bare rings from a player without Qt's widgets up, so
# that its first ring also loads the libraries that the program has loaded before.
# Needs pulseaudio, pactl and libpulse's headers (scripts/install-deps.sh installs them).
set -u

RING_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$RING_DIR/../.." && pwd)
BUILD="$ROOT/build-bench"

for tool in pulseaudio pactl cmake ninja; do
    command -v "$tool" >/dev/null || {
        echo "missing tool: $tool" >&2
        exit 2
    }
done

if [ "${1:-}" = --build ]; then
    BUILD=$(realpath "$2")
    shift 2
else
    echo "Building in $BUILD ..."
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DALARM_TESTS=OFF >/dev/null &&
        ninja -C "$BUILD" bench-ring-player bench-ring-to-sound -j1 >/dev/null || {
        echo "the build failed (are libpulse's headers installed?)" >&2
        exit 1
    }
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorvo-ring-bench.XXXXXX")
mkdir -m 700 "$WORK/runtime"
cat >"$WORK/server.pa" <<EOT
load-module module-native-protocol-unix auth-anonymous=1 socket=$WORK/native
load-module module-null-sink sink_name=bench rate=48000 channels=2 format=s16le
set-default-sink bench
EOT
echo "autospawn = no" >"$WORK/client.conf"
HOME="$WORK" XDG_RUNTIME_DIR="$WORK/runtime" pulseaudio --system=false -n -F "$WORK/server.pa" \
    --exit-idle-time=-1 --daemonize=no --log-target=stderr >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
cleanup() {
    kill -TERM "$SERVER_PID" 2>/dev/null
    wait "$SERVER_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

export PULSE_SERVER="unix:$WORK/native" PULSE_CLIENTCONFIG="$WORK/client.conf" SDL_AUDIODRIVER=pulseaudio
for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
pactl info >/dev/null 2>&1 || {
    echo "the audio server did not start; its log:" >&2
    cat "$WORK/server.log" >&2
    exit 1
}
"$BUILD/bench-ring-to-sound" "$BUILD/bench-ring-player" "$@"
