#!/usr/bin/env bash
# The night with the lid shut, in Debian guests that really suspend (tests/vm/night-cases).
#
#   tests/vm/night/run.sh PROGRAM WAKE_HELPER VIRTUAL_LID CLICK_POINTS CACHE_DIRECTORY [night-cases options]
#
# Makes or reuses the guest (guest-image.sh, kept in CACHE_DIRECTORY), puts the program, its wake helper,
# the virtual lid, the window's click points and the agent on a small disk of their own, and runs the
# cases with that disk beside the guest's.
set -u

if [ $# -lt 5 ]; then
    echo "usage: $0 PROGRAM WAKE_HELPER VIRTUAL_LID CLICK_POINTS CACHE_DIRECTORY [night-cases options]" >&2
    exit 2
fi
program=$1 helper=$2 lid=$3 click_points=$4 cache=$5
shift 5
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$cache" || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvo-night.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

mapfile -t guest < <("$here/guest-image.sh" "$program" "$cache")
if [ ${#guest[@]} -ne 3 ]; then
    echo "FAIL the guest system could not be made" >&2
    exit 1
fi

mkdir "$work/cases"
cp "$program" "$work/cases/zorvo-alarm-clock" && cp "$helper" "$work/cases/zorvo-alarm-clock-wake" &&
    cp "$lid" "$work/cases/virtual-lid" && cp "$here/agent" "$work/cases/agent" &&
    "$click_points" >"$work/cases/click-points" || exit 1
size=$(($(du -sm "$work/cases" | cut -f1) + 16))
mke2fs -q -t ext4 -L cases -d "$work/cases" "$work/cases.img" "${size}M" >/dev/null || exit 1

"$here/../night-cases" --kernel "${guest[0]}" --initrd "${guest[1]}" --root "${guest[2]}" \
    --cases "$work/cases.img" --logs "$cache/logs" "$@"
