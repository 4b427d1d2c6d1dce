# A config folder that cannot be written: the close with an armed alarm says so in one line, still saves
# the settings (beside the program) and exits 0. For root, who may write any folder, the folder is made
# read-only by a read-only bind mount in a mount namespace of the program's own.
CASE_WM=icewm

run_case() {
    local config=$CASE_DIR/home/.config lines
    mkdir -p "$config"
    if [ "$(id -u)" -eq 0 ]; then
        # shellcheck disable=SC2016 # expanded by the wrapper's shell
        CASE_WRAPPER=(unshare --mount --propagation private sh -c
            'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"' "$config")
    else
        chmod a-w "$config"
    fi
    write_armed_alarm $(($(date +%s) + 86400))
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    close_main_window
    expect_exit_0
    chmod u+w "$config"

    [ ! -e "$(autostart_entry)" ] || fail "an autostart entry was written into the read-only folder"
    lines=$(grep -c 'next login' "$CASE_DIR/stderr")
    [ "$lines" -eq 1 ] || fail "$lines lines about the next login on standard error, expected 1: $(cat "$CASE_DIR/stderr")"
    grep -q 'next login.*autostart' "$CASE_DIR/stderr" || fail "the line does not name the autostart folder"
    log "standard error: $(grep 'next login' "$CASE_DIR/stderr")"
    expect_setting AlarmOn 1
    expect_crlf_lines
    log "the settings were saved"
}
