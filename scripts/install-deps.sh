#!/usr/bin/env bash
# Installs, on Debian 12 or 13, the packages that the given stages need, skipping what is already there,
# and generates the locale the tests use. Run as root. The lists are scripts/packages/STAGE.txt, one package a
# line; they are the only place where a package is named.
#
#   scripts/install-deps.sh [STAGE...]     (default: build test e2e sanitize)
#   scripts/install-deps.sh --run-only     (the same as: build)
set -euo pipefail
dir="$(cd "$(dirname "$0")" && pwd)/packages"

stages=("$@")
[ "${1:-}" = "--run-only" ] && stages=(build)
[ ${#stages[@]} -gt 0 ] || stages=(build test e2e sanitize)

packages=()
declare -A seen=()
for stage in "${stages[@]}"; do
    [ -f "$dir/$stage.txt" ] || {
        echo "no package list for the stage '$stage' ($dir/$stage.txt)" >&2
        exit 2
    }
    while read -r package _; do
        case $package in '' | '#'*) continue ;; esac
        [ -n "${seen[$package]:-}" ] && continue
        seen[$package]=1
        packages+=("$package")
    done <"$dir/$stage.txt"
done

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
if printf '%s\n' "${packages[@]}" | grep -qx locales && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
