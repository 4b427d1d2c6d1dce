# KDE's window manager, KWin, on X11, with no panel: the clock shows above an activated ordinary window,
# KWin offers to minimise it, and KWin's own minimise (run as a KWin script on the active window) puts it
# where KDE keeps minimised windows with no notification area: iconic, in KWin's list of windows and not
# skipping the task bar; a task list's activation brings it back at the same place. A ring from minimised and
# one over the focused other window bring it back above that window, blinking at the place it had; Stop ends
# each, and the close saves the settings.
CASE_WM=kwin-x11

source "$E2E_DIR/desktops.sh"

run_case() {
    trap 'stop_leftover_program; desktop_stop' EXIT
    desktop_start "$CASE_WM"
    desktop_scenario kwin_minimise_active
}
