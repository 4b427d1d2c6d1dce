# A KDE Wayland session: kwin_wayland on its virtual backend, with the Xwayland it starts, which the clock
# runs through. The same as on KWin for X11: shown above an activated ordinary window, minimised by KWin's own
# minimise to where KDE keeps minimised windows and brought back at the same place, rung from minimised and
# over the focused other window (above it, blinking at the place it had), stopped, closed and saved.
CASE_WM=kwin-wayland

source "$E2E_DIR/desktops.sh"

run_case() {
    trap 'stop_leftover_program; desktop_stop' EXIT
    desktop_start "$CASE_WM"
    desktop_scenario kwin_minimise_active
}
