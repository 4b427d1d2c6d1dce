# GNOME's window manager, mutter, on X11. The clock shows above an activated ordinary window, mutter offers
# to minimise it, and its own key (Super+H) minimises it to where GNOME keeps minimised windows (there is no
# notification area): iconic, in mutter's list of windows and not skipping the task bar, so the overview,
# the dash and Alt+Tab offer it; a task list's activation brings it back at the same place. Minimised again,
# mutter is replaced by a new one: the clock is still listed, and a ring brings it back above the other
# window, blinking at the place it had, also (before mutter 44) when mutter is too busy to handle a
# blink's withdrawal before the next map; Stop ends it. A second ring over the focused other window does the
# same, and the close saves the settings.
CASE_WM=mutter-x11

source "$E2E_DIR/desktops.sh"

minimise_with_mutters_key() { xdotool key super+h; }

replace_window_manager() {
    local old=$DESKTOP_WM_PID
    start_mutter_x11
    poll 20 eval "! kill -0 $old 2>/dev/null" || fail "the replaced mutter did not leave"
    wait_for 20 "the new mutter to keep the clock minimised where the user can get it back" \
        minimised_in_task_list "$MAIN_WIN"
    log "mutter replaced by a new one (pid $DESKTOP_WM_PID)"
}

run_case() {
    trap 'stop_leftover_program; desktop_stop' EXIT
    desktop_start "$CASE_WM"
    # Mutter from 44 on draws its frames in a process of its own (mutter-x11-frames); paused and let go
    # again, mutter 48 stopped showing the window for the rest of the ring, with the clock as it was before
    # the blink's map waited for mutter too. The pause is for the mutter that jumped the window.
    if (($(mutter --version | awk '{ split($2, v, "."); print v[1] }') < 44)); then
        DESKTOP_BLINK_FAULT=pause_window_manager
    else
        log "mutter $(mutter --version | awk '{ print $2 }'): no pause in the blink"
    fi
    desktop_scenario minimise_with_mutters_key replace_window_manager
}
