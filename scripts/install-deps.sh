#!/usr/bin/env bash
# Installs, on Debian 12, the packages that building, running and testing the program need, skipping
# what is already there. Run as root.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config qt6-base-dev libsdl2-dev libxcb1-dev
    # fonts metric-compatible with the classic Windows faces the window was designed for
    fonts-liberation2
    # tests: unit and behaviour
    libgtest-dev libgmock-dev
    # tests: the real program on a real X server with a window manager that has a notification area
    xvfb xauth x11-utils x11-apps xdotool wmctrl icewm desktop-file-utils
    # tests: a stand-in desktop session manager (XSMP)
    libsm-dev libice-dev
    # tests: a locale whose decimal separator is a comma
    locales
    # tests: a private D-Bus bus for a stand-in logind; file capabilities for the wake helper
    dbus-daemon libcap2-bin
)
if [ "${1:-}" = "--run-only" ]; then
    packages=(cmake ninja-build g++ pkg-config qt6-base-dev libsdl2-dev libxcb1-dev fonts-liberation2)
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The tests show that numbers and dates do not change under a locale with a decimal comma.
if [ "${1:-}" != "--run-only" ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
