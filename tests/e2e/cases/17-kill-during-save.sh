# A kill in the middle of the close's save never leaves a mixed or partial settings file: each round sends
# SIGTERM (which closes and saves) and then SIGKILL after a random delay, and the file must then hold
# either the whole old set or the whole new set, with no temporary file beside it. The program runs on
# Qt's offscreen platform here, so that hundreds of rounds stay quick. The delays are scaled to how long
# an undisturbed start and close take on this machine (a sanitizer build on a busy machine is many times
# slower), so that the kills keep landing around the save.
CASE_WM=none

ROUNDS=300
# The case as a whole must end within the suite's bound even on a slow machine: past this budget it stops
# early, as long as enough rounds have run.
BUDGET_SECONDS=170
MIN_ROUNDS=100

run_round() {
    env -u SESSION_MANAGER -u WAYLAND_DISPLAY \
        HOME="$CASE_DIR/home" XDG_CONFIG_HOME="$CASE_DIR/home/.config" \
        XDG_RUNTIME_DIR="$E2E_WORK/runtime" \
        QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
        "$CASE_DIR/app/zorvo-alarm-clock" >>"$CASE_DIR/stdout" 2>>"$CASE_DIR/stderr" &
    local pid=$!
    # Let it load first in most rounds; a few rounds kill it while it still starts, which must be
    # harmless too.
    pause_ms $((RANDOM % START_MS))
    kill -TERM "$pid" 2>/dev/null
    # Every other round kills within 10 ms of the close, where the file is written on a quick machine.
    if ((RANDOM % 2)); then
        pause_ms $((RANDOM % 11))
    else
        pause_ms $((RANDOM % KILL_MS))
    fi
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

milliseconds_as_seconds() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }

# Sleeps for a number of milliseconds without starting a process: a read that times out on a pipe that
# never delivers. An external `sleep` would add a millisecond or two of its own start, longer than the
# save it is meant to interrupt.
exec {NEVER_FD}<> <(:)
pause_ms() { read -r -t "$(milliseconds_as_seconds "$1")" -u "$NEVER_FD" _ || :; }

run_case() {
    mkdir -p "$CASE_DIR/home"
    local dir old new
    dir=$(dirname "$(settings_file)")
    old="$CASE_DIR/old.ini"
    new="$CASE_DIR/new.ini"
    # The old set is written by hand with a sound and values the program writes differently, so that a
    # save always changes the file: the new set is what one undisturbed close writes from it.
    printf '[START-UP]\r\nSoundFile=/sounds/old.wav\r\nHours=07\r\nMinutes=05\r\nDate=2031-02-03\r\nAlarmOn=1\r\nStopTime=0042\r\n' >"$old"
    cp "$old" "$(settings_file)"
    # Nothing outside shows when the offscreen program has loaded, so a close that came too early to save
    # is tried again a little later.
    local wait_before_close closed_at close_ms=10
    for wait_before_close in 0.3 0.6 1.2 2.4 4.8; do
        cp "$old" "$(settings_file)"
        CASE_ENV=(QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy)
        start_program
        sleep "$wait_before_close"
        closed_at=$(now_us)
        kill -TERM "$APP_PID"
        wait "$APP_PID"
        close_ms=$((($(now_us) - closed_at) / 1000))
        cmp -s "$old" "$(settings_file)" || break
    done
    # The rounds close at a random moment up to half again the start that was enough here, and kill at a
    # random moment up to 10 ms or up to twice the close's own length after it.
    START_MS=$(awk -v s="$wait_before_close" 'BEGIN { printf "%d", s * 1500 }')
    KILL_MS=$((close_ms * 2 > 10 ? close_ms * 2 : 10))
    log "an undisturbed start took up to ${wait_before_close} s and a close ${close_ms} ms: closes within ${START_MS} ms, kills within ${KILL_MS} ms"
    cp "$(settings_file)" "$new"
    cmp -s "$old" "$new" && fail "an undisturbed close did not change the file, so the rounds would prove nothing"
    log "an undisturbed close writes: $(tr -d '\r' <"$new" | tr '\n' ' ')"

    local round olds=0 news=0 leftovers strays kept=0 started=$SECONDS
    for ((round = 1; round <= ROUNDS; round++)); do
        if ((SECONDS - started > BUDGET_SECONDS && round > MIN_ROUNDS)); then
            log "stopping after $((round - 1)) rounds: the time budget is spent"
            break
        fi
        cp "$old" "$(settings_file)"
        run_round
        if cmp -s "$(settings_file)" "$old"; then
            olds=$((olds + 1))
        elif cmp -s "$(settings_file)" "$new"; then
            news=$((news + 1))
        else
            cp "$(settings_file)" "$CASE_DIR/mixed.ini"
            fail "round $round left a file that is neither the old nor the new set: $(tr -d '\r' <"$CASE_DIR/mixed.ini" | tr '\n' ' ')"
        fi
        # A kill between naming the new file and renaming it over the old one leaves that one hidden file,
        # which the next save removes: never more than one, and never anything else.
        leftovers=$(find "$dir" -maxdepth 1 -name '.*' ! -name '.' | wc -l)
        strays=$(find "$dir" -maxdepth 1 -name '.*' ! -name '.' ! -name ".$(basename "$(settings_file)").??????" | wc -l)
        ((leftovers <= 1 && strays == 0)) ||
            fail "round $round left $leftovers hidden files beside the settings file: $(ls -A "$dir" | tr '\n' ' ')"
        kept=$((kept + leftovers))
    done
    log "$((olds + news)) rounds: $olds ended with the whole old set, $news with the whole new set, none mixed; $kept left a hidden temporary file for the next save"
    ((news > 0)) || fail "no round let the save finish; the kills came too early to test anything"

    # The next undisturbed save removes whatever a killed one left (a save that changes nothing writes
    # nothing, so the old set goes back first).
    cp "$old" "$(settings_file)"
    start_program
    sleep "$wait_before_close"
    kill -TERM "$APP_PID"
    wait "$APP_PID"
    leftovers=$(find "$dir" -maxdepth 1 -name '.*' ! -name '.' | wc -l)
    ((leftovers == 0)) || fail "an undisturbed save left $leftovers hidden files: $(ls -A "$dir" | tr '\n' ' ')"
}
