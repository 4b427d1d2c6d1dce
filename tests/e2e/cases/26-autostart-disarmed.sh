# A clock closed with its alarm disarmed leaves no autostart entry: the user disarms the alarm that the
# last close left an entry for, and the close removes it.
CASE_WM=icewm

run_case() {
    write_armed_alarm $(($(date +%s) + 86400))
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    close_main_window
    expect_exit_0
    expect_valid_autostart_entry

    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    click_control "$MAIN_WIN" AlarmOn
    close_main_window
    expect_exit_0
    expect_setting AlarmOn 0
    [ ! -e "$(autostart_entry)" ] || fail "the entry is still there after a close with the alarm disarmed"
    log "the disarmed close removed the entry"
}
