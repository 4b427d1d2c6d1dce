# Minimised, the window leaves the desktop for one icon in the tray; a right click on the icon does
# nothing, a left click brings the window back and removes the icon, as many times as the user likes.
CASE_WM=icewm

window_back() {
    is_viewable "$MAIN_WIN" && has_net_wm_state "$MAIN_WIN" ABOVE && has_net_wm_state "$MAIN_WIN" SKIP_TASKBAR
}

hidden_with_icon() { is_unmapped "$MAIN_WIN" && one_tray_icon; }

run_case() {
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    no_tray_icon || fail "there is a tray icon before the window was minimised"

    local round
    for round in 1 2 3; do
        xdotool windowminimize "$MAIN_WIN"
        wait_unmapped "$MAIN_WIN"
        wait_one_tray_icon
        log "round $round: minimised into the tray"

        if [ "$round" = 1 ]; then
            click_tray_icon 3
            holds_for 1.5 "the hidden window and its one icon after a right click" hidden_with_icon
            log "a right click on the icon changed nothing"
        fi

        click_tray_icon 1
        wait_for 5 "the window to come back on top and without a taskbar button" window_back
        wait_for 5 "the tray icon to go" no_tray_icon
        stays_viewable "$MAIN_WIN" 1
        log "round $round: a left click on the icon brought the window back"
    done

    close_main_window
    expect_exit_0
}
