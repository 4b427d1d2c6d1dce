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
    no_tray_icon || fail "a tray icon exists without a tray"
    log "minimised without a tray: iconic, with a taskbar entry"

    wmctrl -i -a "$MAIN_WIN"
    wait_for 5 "the window to come back on top and without a taskbar button" window_back
    log "the window manager brought the window back"

    close_main_window
    expect_exit_0
}
