# With a window manager but no tray, minimising must not strand the window: it becomes an ordinary
# minimised window with a taskbar entry, and the window manager can bring it back.
CASE_WM=icewm-no-tray

iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }

minimised_with_taskbar_entry() {
    iconic "$MAIN_WIN" && ! has_net_wm_state "$MAIN_WIN" SKIP_TASKBAR
}

window_back() {
    is_viewable "$MAIN_WIN" && has_net_wm_state "$MAIN_WIN" ABOVE && has_net_wm_state "$MAIN_WIN" SKIP_TASKBAR
}

run_case() {
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"

    xdotool windowminimize "$MAIN_WIN"
    wait_for 5 "the window to be minimised (iconic) with a taskbar entry" \
        minimised_with_taskbar_entry
    only_shown_windows || fail "minimised without a tray, the program still shows a window"
    log "minimised without a tray: iconic, with a taskbar entry, and nothing of the program shown"

    wmctrl -i -a "$MAIN_WIN"
    wait_for 5 "the window to come back on top and without a taskbar button" window_back
    only_shown_windows "$MAIN_WIN" || fail "the program shows a window besides its main window"
    log "the window manager brought the window back"

    close_main_window
    expect_exit_0
}
