# KDE Plasma, GNOME with the AppIndicator extension, waybar and most panels show StatusNotifierItems: the
# icon is an object on the session bus that the desktop's watcher lists and its host draws, not an XEmbed
# window. Here a watcher and host of our own run on a private session bus and the window manager has no
# XEmbed tray, so only such an item can carry the icon.
# Minimised, the window goes and one item registers, with the program's icon and the tip "Zorvo's Alarm";
# the panel's right click (ContextMenu) changes nothing; its left click (Activate) brings the window back
# and the item goes, as many times as the user likes. Minimised once more and closed, the program ends
# with status 0, saves its settings, and the item goes.
CASE_WM=icewm-no-tray

readonly TIP="Zorvo's Alarm"

SNI_BUS=""
BUS_PID=""
HOST_PID=""

host_tool() { echo "${E2E_STATUS_NOTIFIER_HOST:-$(dirname "$E2E_PROGRAM")/tests/status-notifier-host}"; }
host_log() { echo "$CASE_DIR/host.log"; }

# sni ARGUMENTS...: the host tool as a client on the private bus (show, call METHOD X Y).
sni() { DBUS_SESSION_BUS_ADDRESS=$SNI_BUS "$(host_tool)" "$@" 2>>"$CASE_DIR/host-stderr"; }

# A session bus of the case's own, with no services to start on demand, so nothing but the program and
# the host is on it.
start_session_bus() {
    cat >"$CASE_DIR/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$CASE_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    : >"$CASE_DIR/bus-address"
    dbus-daemon --config-file="$CASE_DIR/bus.conf" --nofork --nopidfile --print-address=3 \
        3>"$CASE_DIR/bus-address" 2>>"$CASE_DIR/bus-stderr" &
    BUS_PID=$!
    echo "$BUS_PID" >>"$E2E_WORK/pids"
    wait_for 10 "the private session bus to give its address" test -s "$CASE_DIR/bus-address"
    SNI_BUS=$(head -n 1 "$CASE_DIR/bus-address")
    log "private session bus: $SNI_BUS"
}

start_host() {
    [ -x "$(host_tool)" ] ||
        fail "no status-notifier-host at '$(host_tool)': build the target status-notifier-host and set E2E_STATUS_NOTIFIER_HOST"
    DBUS_SESSION_BUS_ADDRESS=$SNI_BUS "$(host_tool)" watch >"$(host_log)" 2>>"$CASE_DIR/host-stderr" &
    HOST_PID=$!
    echo "$HOST_PID" >>"$E2E_WORK/pids"
    wait_for 10 "the StatusNotifierItem watcher and host to be ready" grep -qx ready "$(host_log)"
    log "StatusNotifierItem watcher and host ready (pid $HOST_PID)"
}

stop_desktop() {
    local pid
    for pid in $HOST_PID $BUS_PID; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    HOST_PID="" BUS_PID=""
}

# host_events KIND: how many registered or unregistered lines the host has printed.
host_events() { grep -c "^$1 " "$(host_log)"; }

# items_seen REGISTERED UNREGISTERED: the host has seen exactly so many registrations and departures.
items_seen() { [ "$(host_events registered)" -eq "$1" ] && [ "$(host_events unregistered)" -eq "$2" ]; }

normal_state() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Normal'; }
# Hidden by the program (withdrawn), not merely minimised by the window manager (iconic).
withdrawn() { is_unmapped "$1" && ! xprop -id "$1" WM_STATE 2>/dev/null | grep -qE 'window state: (Normal|Iconic)'; }

window_back() {
    is_viewable "$MAIN_WIN" && normal_state "$MAIN_WIN" &&
        has_net_wm_state "$MAIN_WIN" ABOVE && has_net_wm_state "$MAIN_WIN" SKIP_TASKBAR
}

hidden_with_item() { withdrawn "$MAIN_WIN" && items_seen "$1" "$2"; }

# The one registered item, as the panel reads it: the program's icon at every size it offers, the tip,
# and a status that a panel shows.
expect_item_as_drawn() {
    local report pictures
    report=$(sni show) || fail "the host cannot read the registered item: $(tail -n 1 "$CASE_DIR/host-stderr")"
    [ "$(grep -c '^item ' <<<"$report")" -eq 1 ] || fail "the watcher lists other than one item: $report"
    grep -qxF "ToolTip $TIP" <<<"$report" ||
        fail "the item's tip is '$(sed -n 's/^ToolTip //p' <<<"$report")', expected '$TIP'"
    grep -qx 'Status Active' <<<"$report" ||
        fail "the item's status is '$(sed -n 's/^Status //p' <<<"$report")', expected Active (shown)"
    pictures=$(grep '^pixmap ' <<<"$report")
    [ -n "$pictures" ] || fail "the item has no icon pictures: $(grep -E '^Icon' <<<"$report")"
    if grep -v ' shown=[1-9][0-9]* unlike-program-icon=0$' <<<"$pictures"; then
        fail "the item's icon is not the program's icon (pictures listed above)"
    fi
    log "the item: tip '$TIP', status Active, the program's icon at $(wc -l <<<"$pictures") sizes ($(sed -n 's/^IconPixmap //p' <<<"$report"))"
}

minimise_into_item() {
    local round=$1
    xdotool windowminimize "$MAIN_WIN"
    wait_for 10 "the window to be hidden (withdrawn, not just iconic)" withdrawn "$MAIN_WIN"
    wait_for 10 "the StatusNotifierItem to register (round $round)" items_seen "$round" $((round - 1))
    only_shown_windows || fail "minimised with only a StatusNotifierItem host, the program still shows a window"
    expect_item_as_drawn
    log "round $round: minimised into a StatusNotifierItem: $(tail -n 1 "$(host_log)")"
}

run_case() {
    trap 'stop_leftover_program; stop_desktop' EXIT
    start_session_bus
    start_host

    write_settings <<EOF
[START-UP]
Hours=7
Minutes=45
AlarmOn=0
EOF
    CASE_ENV=(DBUS_SESSION_BUS_ADDRESS="$SNI_BUS")
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    holds_for 1 "no item while the window is shown" items_seen 0 0

    local round
    for round in 1 2; do
        minimise_into_item "$round"
        if [ "$round" = 1 ]; then
            sni call ContextMenu 640 10 >/dev/null || fail "the item did not answer ContextMenu"
            holds_for 1.5 "the hidden window and its one item after a right click" hidden_with_item 1 0
            log "the panel's right click (ContextMenu) changed nothing"
        fi
        sni call Activate 640 10 >/dev/null || fail "the item did not answer Activate"
        wait_for 5 "the window to come back in the normal state, on top and without a taskbar button" window_back
        wait_for 5 "the item to go once the window is back" items_seen "$round" "$round"
        stays_viewable "$MAIN_WIN" 1
        log "round $round: the panel's left click (Activate) brought the window back and the item went"
    done

    minimise_into_item 3
    kill -TERM "$APP_PID"
    expect_exit_0
    wait_for 5 "the item to go at the close" items_seen 3 3
    expect_setting Hours 7
    expect_setting Minutes 45
    log "closed while in the panel: status 0, settings saved, the item went"
}
