# An autostart entry the user changed or wrote is the user's: closes with the alarm armed and disarmed leave
# it byte for byte. Turned off as desktops do (Hidden=true), with another Exec, or the user's own entry
# without the clock's key.
CASE_WM=icewm

close_with_alarm() {
    if [ "$1" = armed ]; then
        write_armed_alarm $(($(date +%s) + 86400))
    else
        write_settings <<EOT
[START-UP]
AlarmOn=0
EOT
    fi
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    close_main_window
    expect_exit_0
}

run_case() {
    local variant state
    close_with_alarm armed
    expect_valid_autostart_entry
    cp "$(autostart_entry)" "$CASE_DIR/written.desktop"

    for variant in hidden other-exec own-entry; do
        case $variant in
        hidden) { cat "$CASE_DIR/written.desktop" && echo 'Hidden=true'; } >"$CASE_DIR/user.desktop" ;;
        other-exec) sed 's|^Exec=.*|Exec=zorvo-alarm-clock|' "$CASE_DIR/written.desktop" >"$CASE_DIR/user.desktop" ;;
        own-entry) grep -v '^X-Zorvo-Written-By=' "$CASE_DIR/written.desktop" >"$CASE_DIR/user.desktop" ;;
        esac
        for state in armed disarmed; do
            cp "$CASE_DIR/user.desktop" "$(autostart_entry)"
            close_with_alarm "$state"
            cmp -s "$CASE_DIR/user.desktop" "$(autostart_entry)" ||
                fail "$variant: the close with the alarm $state changed the user's entry: $(diff "$CASE_DIR/user.desktop" "$(autostart_entry)" 2>&1)"
            log "$variant: the close with the alarm $state left the user's entry as it was"
        done
    done
}
