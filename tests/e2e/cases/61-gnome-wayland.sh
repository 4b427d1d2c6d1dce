# A GNOME Wayland session: mutter as a headless Wayland compositor, with the Xwayland it starts, which the
# clock runs through. The clock shows above an activated ordinary window, mutter offers to minimise it, and
# mutter's own key (Super+H, pressed through mutter's remote-desktop service: keys injected into Xwayland
# never reach the compositor) minimises it to where GNOME keeps minimised windows; a task list's activation
# brings it back at the same place. A ring from minimised and one over the focused other window bring it
# back above that window, blinking at the place it had; Stop ends each, and the close saves the settings.
CASE_WM=mutter-wayland

source "$E2E_DIR/desktops.sh"

run_case() {
    trap 'stop_leftover_program; desktop_stop' EXIT
    desktop_start "$CASE_WM"
    desktop_scenario mutter_minimise_key
}
