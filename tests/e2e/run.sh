#!/usr/bin/env bash
# End-to-end tests of the real program on a private X server.
#
#   tests/e2e/run.sh PROGRAM [CASE...]
#
# Starts Xvfb on a free display and, for the cases that want one, the icewm window manager (with its tray,
# or without it); runs each case file in tests/e2e/cases with its own copy of the program; prints PASS or
# FAIL for each and exits non-zero if any failed. A case file sets CASE_WM (icewm, icewm-no-tray or none)
# and defines run_case. Naming cases runs only those whose file name contains one of the names. The work
# directory (screenshots, the program's output, its settings and audio files) is removed after a run
# that passed, unless E2E_KEEP=1.

set -u

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib.sh
source "$E2E_DIR/lib.sh"
# shellcheck source=desktops.sh
source "$E2E_DIR/desktops.sh"

if [ $# -lt 1 ]; then
    echo "usage: $0 PROGRAM [CASE...]" >&2
    exit 2
fi
E2E_PROGRAM=$(realpath "$1")
shift
[ -x "$E2E_PROGRAM" ] || {
    echo "not an executable program: $E2E_PROGRAM" >&2
    exit 2
}

# The tools come from scripts/packages/tools.txt, which names the package of each.
bash "$E2E_DIR/../../scripts/check-tools.sh" e2e >/dev/null || exit 2

E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorvo-e2e.XXXXXX")
mkdir -m 700 "$E2E_WORK/runtime"
: >"$E2E_WORK/pids"
export E2E_DIR E2E_WORK E2E_PROGRAM

XVFB_PID=""
WM_PID=""
WM_KIND=none

stop_pid() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    poll 5 eval "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}

cleanup() {
    local pid
    # Programs that a case could not stop.
    if [ -f "$E2E_WORK/pids" ]; then
        while read -r pid; do
            kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
        done <"$E2E_WORK/pids"
    fi
    stop_pid "$WM_PID"
    stop_pid "$XVFB_PID"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number itself and writes it to the file once it accepts connections, so runs
# side by side never race for a number. With -noreset it does not reset when its last client goes away:
# a reset right after the readiness probe disconnected used to refuse the window manager that came next.
start_xvfb() {
    local display_file=$E2E_WORK/display n
    : >"$display_file"
    Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >"$E2E_WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    if ! poll 20 eval "[ -s '$display_file' ] || ! kill -0 $XVFB_PID 2>/dev/null" || [ ! -s "$display_file" ]; then
        echo "Xvfb did not come up; its log:" >&2
        cat "$E2E_WORK/xvfb.log" >&2
        exit 1
    fi
    n=$(head -n 1 "$display_file")
    export DISPLAY=":$n"
    if ! poll 10 eval "xdpyinfo >/dev/null 2>&1"; then
        echo "Xvfb on $DISPLAY does not answer; its log:" >&2
        cat "$E2E_WORK/xvfb.log" >&2
        exit 1
    fi
    echo "Xvfb on $DISPLAY (pid $XVFB_PID), work directory $E2E_WORK"
}

wm_is_ours() { wmctrl -m 2>/dev/null | grep -q "^PID: $WM_PID\$"; }
tray_is_up() { xwininfo -root -tree 2>/dev/null | grep -q '"YXTrayProxy"'; }

# use_wm KIND: runs the window manager that the next case wants.
use_wm() {
    local kind=$1 config
    [ "$kind" = "$WM_KIND" ] && return 0
    stop_pid "$WM_PID"
    WM_PID=""
    WM_KIND=none
    [ "$kind" = none ] && return 0
    config="$E2E_WORK/icewm-$kind"
    mkdir -p "$config"
    case $kind in
    icewm) : >"$config/preferences" ;;
    # The tray lives in icewm's task bar: without the task bar there is no notification area.
    icewm-no-tray) echo 'ShowTaskBar=0' >"$config/preferences" ;;
    # A user's window rule that starts the clock minimised: the window never shows before it goes.
    icewm-start-minimized)
        : >"$config/preferences"
        echo 'zorvo-alarm-clock.startMinimized: 1' >"$config/winoptions"
        ;;
    *)
        # A real desktop is started by its case itself (tests/e2e/desktops.sh).
        if desktop_kind_known "$kind"; then
            WM_KIND=$kind
            return 0
        fi
        echo "unknown window manager kind: $kind" >&2
        return 1
        ;;
    esac
    # A window manager that ends at start-up (it could not open the display, or another one was still
    # leaving) is started again, within a bound.
    local attempt
    for attempt in 1 2 3; do
        ICEWM_PRIVCFG="$config" HOME="$config" icewm >>"$E2E_WORK/$kind.log" 2>&1 &
        WM_PID=$!
        poll 10 eval 'wm_is_ours || ! kill -0 $WM_PID 2>/dev/null' && wm_is_ours && break
        echo "icewm ($kind) did not come up (attempt $attempt)" >&2
        stop_pid "$WM_PID"
        WM_PID=""
    done
    if [ -z "$WM_PID" ]; then
        echo "icewm ($kind) did not come up; its log:" >&2
        cat "$E2E_WORK/$kind.log" >&2
        return 1
    fi
    if [ "$kind" != icewm-no-tray ] && ! poll 10 tray_is_up; then
        echo "icewm's tray did not come up" >&2
        return 1
    fi
    WM_KIND=$kind
}

start_xvfb

cases=()
for file in "$E2E_DIR"/cases/*.sh; do
    name=$(basename "$file" .sh)
    if [ $# -gt 0 ]; then
        wanted=no
        for pattern in "$@"; do
            [[ $name == *"$pattern"* ]] && wanted=yes
        done
        [ "$wanted" = yes ] || continue
    fi
    cases+=("$file")
done
[ ${#cases[@]} -gt 0 ] || {
    echo "no cases to run" >&2
    exit 2
}

passed=()
failed=()
for file in "${cases[@]}"; do
    name=$(basename "$file" .sh)
    wm=$(CASE_WM=icewm && source "$file" && echo "$CASE_WM")
    echo "=== $name (window manager: $wm)"
    case_dir="$E2E_WORK/$name"
    mkdir -p "$case_dir/app"
    if ! copy_program "$case_dir/app"; then
        echo "FAIL $name (the program and its sound plugin could not be copied)"
        failed+=("$name")
        continue
    fi
    if ! use_wm "$wm"; then
        echo "FAIL $name (window manager $wm could not be started)"
        failed+=("$name")
        continue
    fi
    # Each case runs in its own shell, bounded in time, so that one that goes wrong cannot hold up or
    # disturb the others.
    CASE_NAME=$name CASE_DIR=$case_dir timeout --kill-after=10 240 bash -c '
        source "$E2E_DIR/lib.sh"
        source "$1"
        trap stop_leftover_program EXIT
        trap "exit 1" TERM
        run_case' case-shell "$file"
    status=$?
    if [ "$status" -eq 0 ]; then
        echo "PASS $name"
        passed+=("$name")
    else
        [ "$status" -eq 124 ] && echo "  [$name] the case took too long and was stopped"
        echo "FAIL $name (artefacts in $case_dir)"
        failed+=("$name")
    fi
done

echo "=== ${#passed[@]} passed, ${#failed[@]} failed${failed[*]:+: ${failed[*]}}"
if [ ${#failed[@]} -eq 0 ] && [ "${E2E_KEEP:-0}" != 1 ]; then
    rm -rf "$E2E_WORK"
    exit 0
fi
echo "artefacts kept in $E2E_WORK"
[ ${#failed[@]} -eq 0 ]
