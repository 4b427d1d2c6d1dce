#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: unit and behaviour tests on Qt's
# offscreen platform, then the real program end to end under Xvfb with a window manager.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALARM_TESTS=ON >/dev/null
cmake --build build-test
ctest --test-dir build-test --output-on-failure
