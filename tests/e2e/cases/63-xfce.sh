# Xfce: xfwm4 with xfce4-panel, whose notification area takes the clock's icon. The clock shows above an
# activated ordinary window, xfwm4 offers to minimise it, and its own key (Alt+F9) minimises it to the
# notification area; the icon's click brings it back at the same place. Minimised again, the panel goes
# away; a ring still brings the clock back above the other window, blinking at the place it had; Stop ends
# it. A second ring over the focused other window does the same, and the close saves the settings.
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

# Case 65 runs the same scenario with xfwm4's compositor on.
xfce_scenario() {
    trap 'stop_leftover_program; desktop_stop' EXIT
    desktop_start "$CASE_WM"
    DESKTOP_TRAY=yes
    desktop_scenario minimise_with_xfwm4s_key panel_goes
}

run_case() { xfce_scenario; }
