# Xfce as it starts by default: xfwm4 as a compositing manager, with xfce4-panel and its notification
# area. The same as case 63 otherwise; here the blink hides the window by its opacity, which the screen
# must show, and xfwm4, which works out a window's actions only when it maps it, must still come to offer
# minimising the clock.
CASE_WM=xfce

source "$E2E_DIR/desktops.sh"

minimise_with_xfwm4s_key() { xdotool key alt+F9; }

panel_goes() {
    desktop_stop_pid "$DESKTOP_PANEL_PID"
    DESKTOP_PANEL_PID=""
    DESKTOP_TRAY=no
    wait_for 10 "the notification area to go with the panel" eval '! bus_name_owned org.kde.StatusNotifierWatcher'
    log "the panel and its notification area are gone"
}

run_case() {
    trap 'stop_leftover_program; desktop_stop' EXIT
    DESKTOP_XFWM4_COMPOSITOR=on
    desktop_start "$CASE_WM"
    DESKTOP_TRAY=yes
    desktop_scenario minimise_with_xfwm4s_key panel_goes
}
