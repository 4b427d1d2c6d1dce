# The real desktops the end-to-end cases run the program on, from Debian's own packages: GNOME's window
# manager mutter (on X11, and as a headless Wayland compositor with Xwayland), KDE's KWin (on X11, and as a
# virtual Wayland compositor with Xwayland) and Xfce's xfwm4 with xfce4-panel and its notification area.
# Sourced by run.sh (which only needs to know the kinds) and by the cases that run on one of them.
#
# A case sets CASE_WM to one of the kinds and calls desktop_start "$CASE_WM" in run_case; the desktop runs
# on a private session bus of its own and on an X display of its own: an Xvfb for the X11 kinds, its own
# Xwayland for the Wayland kinds.
# desktop_start exports DISPLAY and DBUS_SESSION_BUS_ADDRESS and adds them to CASE_ENV for the program.
# desktop_stop (the case's EXIT trap) stops everything it started, newest first.

DESKTOP_KINDS="mutter-x11 mutter-wayland kwin-x11 kwin-wayland xfce"

desktop_kind_known() { [[ " $DESKTOP_KINDS " == *" $1 "* ]]; }

DESKTOP_KIND=""
DESKTOP_PIDS=()
# The window manager's process, which a case may replace (desktop_replace_wm).
DESKTOP_WM_PID=""
DESKTOP_PANEL_PID=""
DESKTOP_DIR=""

desktop_log() { echo "$DESKTOP_DIR/$1.log"; }

# desktop_spawn NAME COMMAND...: starts COMMAND in the background with the desktop's environment, its
# output in NAME's log; sets DESKTOP_SPAWNED to its process id.
desktop_spawn() {
    local name=$1
    shift
    env HOME="$DESKTOP_DIR/home" XDG_CONFIG_HOME="$DESKTOP_DIR/home/.config" \
        XDG_CACHE_HOME="$DESKTOP_DIR/home/.cache" XDG_DATA_HOME="$DESKTOP_DIR/home/.local/share" \
        XDG_RUNTIME_DIR="$DESKTOP_DIR/runtime" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
        QT_ACCESSIBILITY=0 "$@" >>"$(desktop_log "$name")" 2>&1 &
    DESKTOP_SPAWNED=$!
    DESKTOP_PIDS+=("$DESKTOP_SPAWNED")
    echo "$DESKTOP_SPAWNED" >>"$E2E_WORK/pids"
}

desktop_stop_pid() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    poll 10 eval "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}

# A session bus of the desktop's own. Only the services copied into its service folder can be started on
# demand (xfconf for Xfce), so nothing else of the machine's (the accessibility bus, say) joins in.
desktop_session_bus() {
    local services=$DESKTOP_DIR/dbus-services service
    mkdir -p "$services"
    for service in "$@"; do
        cp "/usr/share/dbus-1/services/$service.service" "$services/" || fail "no D-Bus service file for $service"
    done
    cat >"$DESKTOP_DIR/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$DESKTOP_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    : >"$DESKTOP_DIR/bus-address"
    desktop_spawn bus dbus-daemon --config-file="$DESKTOP_DIR/bus.conf" --nofork --nopidfile \
        --print-address=3 3>"$DESKTOP_DIR/bus-address"
    wait_for 10 "the desktop's session bus to give its address" test -s "$DESKTOP_DIR/bus-address"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$DESKTOP_DIR/bus-address")
    export DBUS_SESSION_BUS_ADDRESS
    CASE_ENV+=("DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS")
}

# The name the running window manager gives itself (_NET_SUPPORTING_WM_CHECK), empty without one.
wm_name() { wmctrl -m 2>/dev/null | sed -n 's/^Name: //p'; }

# desktop_wait_wm PID NAME-PATTERN: waits until a window manager whose name matches runs, or its process ended.
desktop_wait_wm() {
    local pid=$1 pattern=$2
    poll 60 eval "wm_name | grep -Eq '$pattern' || ! kill -0 $pid 2>/dev/null"
    wm_name | grep -Eq "$pattern" || {
        tail -n 30 "$DESKTOP_DIR"/*.log >&2
        fail "the window manager ($pattern) did not come up on $DISPLAY"
    }
}

# desktop_xwayland_display LOG PATTERN: the X display that a compositor names in its log, once it is there.
desktop_display_in_log() { sed -n "$2" "$(desktop_log "$1")" | head -n 1; }

desktop_use_display() {
    DISPLAY=$1
    export DISPLAY
    wait_for 30 "Xwayland on $DISPLAY to answer" eval 'xdpyinfo >/dev/null 2>&1'
    CASE_ENV+=("DISPLAY=$DISPLAY")
}

# An X server of the desktop's own for the X11 kinds, so that nothing a window manager leaves on a display
# (its properties on the root window, its selections) meets another's.
desktop_xvfb() {
    local display_file=$DESKTOP_DIR/display
    : >"$display_file"
    desktop_spawn xvfb Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file"
    wait_for 20 "the desktop's Xvfb to give its display" test -s "$display_file"
    DISPLAY=:$(head -n 1 "$display_file")
    export DISPLAY
    wait_for 10 "Xvfb on $DISPLAY to answer" eval 'xdpyinfo >/dev/null 2>&1'
    CASE_ENV+=("DISPLAY=$DISPLAY")
}

start_mutter_x11() {
    desktop_spawn mutter mutter --x11 --replace --sm-disable
    DESKTOP_WM_PID=$DESKTOP_SPAWNED
    desktop_wait_wm "$DESKTOP_WM_PID" '^(Mutter|GNOME Shell)'
}

# Mutter runs Xwayland itself and says in its log on which display.
start_mutter_wayland() {
    local socket=wayland-zorvo-$$
    desktop_spawn mutter mutter --wayland --headless --virtual-monitor 1280x800 --wayland-display="$socket" \
        --sm-disable
    DESKTOP_WM_PID=$DESKTOP_SPAWNED
    wait_for 60 "mutter to name its Xwayland display" eval \
        '[ -n "$(desktop_display_in_log mutter "s/.*Using public X11 display \(:[0-9]*\).*/\1/p")" ] || ! kill -0 $DESKTOP_WM_PID 2>/dev/null'
    kill -0 "$DESKTOP_WM_PID" 2>/dev/null || {
        tail -n 30 "$(desktop_log mutter)" >&2
        fail "mutter ended at start-up"
    }
    # Mutter's Xwayland lets in only the clients that show the key it writes beside its socket.
    XAUTHORITY=$(ls "$DESKTOP_DIR"/runtime/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)
    [ -n "$XAUTHORITY" ] || fail "mutter wrote no key for its Xwayland"
    export XAUTHORITY
    CASE_ENV+=("XAUTHORITY=$XAUTHORITY")
    desktop_use_display "$(desktop_display_in_log mutter 's/.*Using public X11 display \(:[0-9]*\).*/\1/p')"
    CASE_ENV+=(WAYLAND_DISPLAY="$socket" XDG_RUNTIME_DIR="$DESKTOP_DIR/runtime" XDG_SESSION_TYPE=wayland)
    desktop_wait_wm "$DESKTOP_WM_PID" '^(Mutter|GNOME Shell)'
}

start_kwin_x11() {
    desktop_spawn kwin kwin_x11 --replace
    DESKTOP_WM_PID=$DESKTOP_SPAWNED
    desktop_wait_wm "$DESKTOP_WM_PID" '^KWin'
}

# kwin_wayland asks for a file capability (CAP_SYS_NICE) that a container cannot grant, and then refuses
# to start; a copy of it has none. It starts the program given to it with DISPLAY set to its Xwayland,
# which this one writes down.
start_kwin_wayland() {
    local socket=wayland-zorvo-$$
    cp /usr/bin/kwin_wayland "$DESKTOP_DIR/kwin_wayland"
    # kwin_wayland would take the options of a command line given to it as its own, so it gets a script.
    printf '#!/bin/sh\necho "$DISPLAY" >"%s/xwayland-display"\nexec sleep 86400\n' "$DESKTOP_DIR" \
        >"$DESKTOP_DIR/note-display"
    chmod +x "$DESKTOP_DIR/note-display"
    desktop_spawn kwin "$DESKTOP_DIR/kwin_wayland" --virtual --xwayland --width 1280 --height 800 \
        --socket "$socket" --no-lockscreen --no-global-shortcuts "$DESKTOP_DIR/note-display"
    DESKTOP_WM_PID=$DESKTOP_SPAWNED
    wait_for 60 "kwin_wayland to start Xwayland" eval \
        "[ -s '$DESKTOP_DIR/xwayland-display' ] || ! kill -0 $DESKTOP_WM_PID 2>/dev/null"
    kill -0 "$DESKTOP_WM_PID" 2>/dev/null || {
        tail -n 30 "$(desktop_log kwin)" >&2
        fail "kwin_wayland ended at start-up"
    }
    desktop_use_display "$(head -n 1 "$DESKTOP_DIR/xwayland-display")"
    CASE_ENV+=(WAYLAND_DISPLAY="$socket" XDG_RUNTIME_DIR="$DESKTOP_DIR/runtime" XDG_SESSION_TYPE=wayland)
    desktop_wait_wm "$DESKTOP_WM_PID" '^KWin'
}

# KWin's own action on the active window, through its scripting service (a KWin script that minimises it):
# KWin's key bindings need KDE's global-shortcut service, which is not part of a window manager on its own.
# KWin 6 (Debian 13) names the active window activeWindow and puts a loaded script at /Scripting/ScriptN;
# KWin 5 (Debian 12) names it activeClient and puts the script at /N.
kwin_minimise_active() {
    local script=$DESKTOP_DIR/minimise.js id path
    echo '(workspace.activeWindow || workspace.activeClient).minimized = true;' >"$script"
    dbus-send --session --print-reply=literal --reply-timeout=5000 --dest=org.kde.KWin /Scripting \
        org.kde.kwin.Scripting.unloadScript string:zorvo-minimise >/dev/null 2>&1
    id=$(dbus-send --session --print-reply=literal --reply-timeout=5000 --dest=org.kde.KWin /Scripting \
        org.kde.kwin.Scripting.loadScript "string:$script" string:zorvo-minimise | awk '{ print $NF }')
    [ -n "$id" ] || fail "KWin did not load the script that minimises the active window"
    for path in "/Scripting/Script$id" "/$id"; do
        dbus-send --session --print-reply --reply-timeout=5000 --dest=org.kde.KWin "$path" org.kde.kwin.Script.run \
            >/dev/null 2>&1 && return
    done
    fail "KWin did not run the script that minimises the active window"
}

# Mutter's own key binding for minimising (Super+H), pressed through mutter's remote-desktop service.
mutter_minimise_key() {
    "$E2E_DIR/tools/mutter-keys" 0xffeb 0x68 2>>"$DESKTOP_DIR/mutter-keys.log" ||
        fail "mutter did not take the keys: $(tail -n 1 "$DESKTOP_DIR/mutter-keys.log")"
}

# xfce4-panel reads its panels from xfconf: one panel along the top of the screen with a task list and the
# notification area (the systray plugin, which shows XEmbed icons and StatusNotifierItems alike).
xfce_panel_config() {
    local dir=$DESKTOP_DIR/home/.config/xfce4/xfconf/xfce-perchannel-xml
    mkdir -p "$dir"
    cat >"$dir/xfce4-panel.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="tasklist"/>
    <property name="plugin-2" type="string" value="systray"/>
  </property>
</channel>
EOF
}

# Whether xfwm4 draws the screen as a compositing manager (on), as Xfce does by default, or leaves it to
# the X server (off).
DESKTOP_XFWM4_COMPOSITOR=off

start_xfce() {
    xfce_panel_config
    desktop_spawn xfwm4 xfwm4 --replace --compositor="$DESKTOP_XFWM4_COMPOSITOR" --sm-client-disable
    DESKTOP_WM_PID=$DESKTOP_SPAWNED
    desktop_wait_wm "$DESKTOP_WM_PID" '^Xfwm4'
    desktop_start_panel
}

desktop_start_panel() {
    desktop_spawn panel xfce4-panel --sm-client-disable --disable-wm-check
    DESKTOP_PANEL_PID=$DESKTOP_SPAWNED
    wait_for 60 "xfce4-panel's notification area" xfce_tray_is_up
}

# bus_name_owned NAME: a program owns NAME on the desktop's session bus.
bus_name_owned() {
    dbus-send --session --print-reply=literal --reply-timeout=2000 --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true
}

# The systray plugin is the StatusNotifierItem watcher and host of the session once it is up (it takes
# XEmbed icons too).
xfce_tray_is_up() { bus_name_owned org.kde.StatusNotifierWatcher; }

# desktop_start KIND: starts the desktop of that kind on the case's display (the Wayland kinds on their own
# Xwayland), with its private session bus.
desktop_start() {
    local kind=$1
    desktop_kind_known "$kind" || fail "unknown desktop kind: $kind"
    DESKTOP_KIND=$kind
    DESKTOP_DIR=$CASE_DIR/desktop
    mkdir -p "$DESKTOP_DIR/home/.config"
    mkdir -m 700 -p "$DESKTOP_DIR/runtime"
    case $kind in
    *-x11 | xfce) desktop_xvfb ;;
    esac
    case $kind in
    *-wayland) DESKTOP_SCREEN_PICTURES=no ;;
    esac
    case $kind in
    xfce) desktop_session_bus org.xfce.Xfconf ;;
    *) desktop_session_bus ;;
    esac
    case $kind in
    mutter-x11) start_mutter_x11 ;;
    mutter-wayland) start_mutter_wayland ;;
    kwin-x11) start_kwin_x11 ;;
    kwin-wayland) start_kwin_wayland ;;
    xfce) start_xfce ;;
    esac
    log "desktop $kind up on $DISPLAY: window manager '$(wm_name)' (pid $DESKTOP_WM_PID)"
}

desktop_stop() {
    local i
    for ((i = ${#DESKTOP_PIDS[@]} - 1; i >= 0; i--)); do
        desktop_stop_pid "${DESKTOP_PIDS[$i]}"
    done
    DESKTOP_PIDS=()
    DESKTOP_WM_PID="" DESKTOP_PANEL_PID=""
}

# ---------------------------------------------------------------------------------------------------------
# What the user meets on a desktop, judged from outside

# An ordinary window for the clock to stay above.
OTHER_WIN=""
desktop_start_other_window() {
    desktop_spawn xlogo xlogo -geometry 500x500+100+100
    # xlogo does not give its process id (_NET_WM_PID); it is the only one on the desktop's display.
    wait_for 15 "the ordinary window (xlogo)" eval "[ -n \"\$(xdotool search --onlyvisible --classname '^xlogo\$' 2>/dev/null)\" ]"
    OTHER_WIN=$(xdotool search --onlyvisible --classname '^xlogo$' | head -n 1)
}

# stacked_above UPPER LOWER: the window manager stacks UPPER above LOWER (_NET_CLIENT_LIST_STACKING).
stacked_above() {
    local order upper lower
    order=$(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | sed 's/.*# //; s/,//g')
    upper=$(printf '0x%x' "$1")
    lower=$(printf '0x%x' "$2")
    awk -v upper="$upper" -v lower="$lower" '{
        for (i = 1; i <= NF; i++) { if ($i == upper) u = i; if ($i == lower) l = i }
        exit !(u && l && u > l) }' <<<"$order"
}
shown_above() { is_viewable "$1" && stacked_above "$1" "$2"; }

# The window manager gives the other window the focus, as a click on it would.
activate_other_window() {
    wmctrl -i -a "$OTHER_WIN"
    wait_for 10 "the ordinary window to have the focus" has_focus "$OTHER_WIN"
}

allowed_actions() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | sed 's/.*= //'; }
minimise_allowed() { allowed_actions "$1" | grep -q '_NET_WM_ACTION_MINIMIZE'; }

# A window manager's own key minimises the window it holds active (_NET_ACTIVE_WINDOW), and only one it
# offers to minimise. An activation request sent just before the key can reach the window manager after
# it (mutter was seen to run the minimise and then the activation, which brought the window straight
# back): so the window is asked to be activated only when it is not active yet, and the key waits until
# the window manager holds it active, which shows that the request has been handled.
active_window_is() {
    [ "$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p')" = "$(printf '0x%x' "$1")" ]
}
ready_to_minimise() { has_focus "$1" && active_window_is "$1" && minimise_allowed "$1"; }
activate_for_minimising() {
    active_window_is "$1" || wmctrl -i -a "$1"
    wait_for 10 "the window manager to hold the clock active and offer to minimise it" ready_to_minimise "$1"
}

# The place of a window's client area in root coordinates ("X Y").
window_place() {
    xwininfo -id "$1" 2>/dev/null |
        awk -F': *' '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 } END { print x, y }'
}

# The place of a shown window's client area; nothing while it is not shown.
shown_place() {
    local report
    report=$(xwininfo -id "$1" 2>/dev/null) || return 1
    [[ $report == *"Map State: IsViewable"* ]] && ! faded_out "$1" || return 1
    awk -F': *' '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 } END { print x, y }' <<<"$report"
}

wm_state_is() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q "window state: $2"; }
in_client_list() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qw "$(printf '0x%x' "$1")"; }

# Minimised where the window manager keeps minimised windows: iconic, in its list of windows and not
# skipping the task bar, so that a task list, an overview or Alt+Tab offers it.
minimised_in_task_list() {
    wm_state_is "$1" Iconic && in_client_list "$1" && ! has_net_wm_state "$1" SKIP_TASKBAR
}

# stacked_below UPPER LOWER: both are in the stacking list, UPPER below LOWER.
stacked_below() { stacked_above "$2" "$1"; }

# A command that blinks_in_place runs in the first hidden half with the window, as a fault the blink must
# bear.
DESKTOP_BLINK_FAULT=""

# pause_window_manager WINDOW: a window manager slowed down by a busy machine. Once the window shows again,
# the window manager handles nothing for 1.2 s, longer than a blink's hidden half, so that the withdrawal
# and the next map wait for it together.
pause_window_manager() {
    poll 2 is_viewable "$1" || fail "the blink did not show the window again"
    kill -STOP "$DESKTOP_WM_PID" || fail "could not pause the window manager"
    sleep 1.2
    kill -CONT "$DESKTOP_WM_PID"
    log "the window manager was paused for 1.2 s across a hidden half of the blink and the next map"
}

# blinks_in_place WINDOW PLACE OTHER: while it rings, the window blinks, and each shown half shows it at
# PLACE; at least three shown halves show it above OTHER, and none below it. The case brings OTHER to the
# top in a hidden half, as a user's click would. A window manager may list a newly mapped window in its
# stacking order only a moment after the map (KWin does), so a half in which the window is not listed yet
# does not count either way.
blinks_in_place() {
    local win=$1 place=$2 other=$3 deadline shown=0 above=0 hidden=0 now_place
    watch_window "$win"
    skip_window_events
    deadline=$(($(now_us) + 20000000))
    while ((above < 3 || hidden < 2)); do
        next_window_event "$deadline" ||
            fail "the window did not blink above the other window within 20 s: seen shown $shown times (above the other $above times) and hidden $hidden times"
        case $WINDOW_EVENT in
        shown)
            now_place=$(shown_place "$win") || continue
            shown=$((shown + 1))
            # KWin 6 on X11 maps the window in a frame it has not yet moved into place; with its
            # compositor the user sees it only once placed. A window that stays at another place fails.
            LAST_PLACE=$now_place
            poll 0.3 placed_or_hidden "$win" "$place" ||
                fail "the blink showed the window at $LAST_PLACE for 0.3 s, not at $place where it was"
            if poll 0.4 stacked_above "$win" "$other"; then
                above=$((above + 1))
            elif is_viewable "$win" && stacked_below "$win" "$other"; then
                fail "the blink showed the window below the other window"
            fi
            ;;
        hidden)
            hidden=$((hidden + 1))
            if ((hidden == 1)); then
                [ -z "$DESKTOP_BLINK_FAULT" ] || "$DESKTOP_BLINK_FAULT" "$win"
                xdotool windowactivate "$other" 2>/dev/null
            fi
            ;;
        esac
    done
    log "the window blinks: shown $shown times at $place ($above times seen above the other window), hidden $hidden times"
}

# screen_picture WINDOW FILE: a picture of the screen (the root window, as the user sees it, composited or
# not) where the window's client area is, whether or not the window shows there.
screen_picture() {
    local geometry
    geometry=$(xwininfo -id "$1" 2>/dev/null | awk -F': *' '/Absolute upper-left X/ { x = $2 }
        /Absolute upper-left Y/ { y = $2 } /^ *Width/ { w = $2 } /^ *Height/ { h = $2 }
        END { if (w > 0 && h > 0) printf "%dx%d+%d+%d", w, h, x, y }')
    [ -n "$geometry" ] && import -window root -crop "$geometry" +repage "$2" 2>/dev/null
}

# blink_seen_on_screen WINDOW: the screen itself shows the blink, however the window manager hides the
# window: in a shown half the screen at the window's place shows the window's own drawing (all but a
# twentieth of its pixels, since the clock's labels change), in a hidden half something else (more than a
# quarter of the pixels differ). Each half is looked at until it ends, since the window manager redraws
# the screen a moment after the change; sixteen halves without both such pictures fail.
blink_seen_on_screen() {
    local win=$1 own=$CASE_DIR/blink-own.png screen=$CASE_DIR/blink-screen.png size seen_shown=0 seen_hidden=0
    local halves=0 differing=none _
    watch_window "$win"
    skip_window_events
    next_window_event_is shown $(($(now_us) + 3000000)) || fail "the blinking window was not shown again"
    poll 1 window_picture "$win" "$own" || fail "no picture of the blinking window"
    size=$(identify -format '%w %h' "$own")
    local started=no
    while ((seen_shown == 0 || seen_hidden == 0)); do
        ((halves < 16)) || fail "the screen did not show the blink in 16 halves (shown seen: $seen_shown, hidden seen: $seen_hidden; last $differing pixels of $size differed; pictures in $CASE_DIR)"
        # A half that began while the last one was looked at is looked at at once.
        if [ "$started" = no ]; then
            next_window_event $(($(now_us) + 3000000)) || fail "the window stopped blinking"
        fi
        started=no
        halves=$((halves + 1))
        for _ in 1 2 3 4 5 6 7 8; do
            screen_picture "$win" "$screen" || break
            # A picture counts only if the half it was taken in had not ended yet.
            if next_window_event 0; then
                started=yes
                break
            fi
            differing=$(differing_pixels "$own" "$screen")
            if [ "$WINDOW_EVENT" = shown ] && awk -v d="$differing" -v wh="$size" \
                'BEGIN { split(wh, s, " "); exit !(d + 0 == d && d < s[1] * s[2] / 20) }'; then
                seen_shown=1
                break
            fi
            if [ "$WINDOW_EVENT" = hidden ] && awk -v d="$differing" -v wh="$size" \
                'BEGIN { split(wh, s, " "); exit !(d + 0 == d && d > s[1] * s[2] / 4) }'; then
                seen_hidden=1
                break
            fi
            pause_briefly
        done
    done
    log "the screen shows the blink: the window's drawing in a shown half, something else in a hidden half"
}

# The program's StatusNotifierItems that the desktop's watcher lists ("service/path" each line).
tray_items() {
    dbus-send --session --print-reply=literal --reply-timeout=2000 --dest=org.kde.StatusNotifierWatcher \
        /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
        string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems 2>/dev/null |
        tr -s ' \t' '\n' | grep '/' | grep -v '^variant$'
}
one_tray_item() { [ "$(tray_items | wc -l)" -eq 1 ]; }
# Withdrawn by the program to wait in the notification area, its icon there.
minimised_to_tray() { is_unmapped "$1" && ! wm_state_is "$1" Normal && ! wm_state_is "$1" Iconic && one_tray_item; }

# The panel's left click on the item: its Activate method.
activate_tray_item() {
    local item service path
    item=$(tray_items | head -n 1)
    service=${item%%/*}
    path=/${item#*/}
    dbus-send --session --print-reply --reply-timeout=5000 --dest="$service" "$path" \
        org.kde.StatusNotifierItem.Activate int32:0 int32:0 >/dev/null || fail "the tray item did not take Activate"
}

# Whether pictures of the root window show the screen: not under a Wayland compositor, whose Xwayland has
# no screen of its own.
DESKTOP_SCREEN_PICTURES=yes

# Where minimised windows wait on this desktop: the notification area where there is one, else the task list.
DESKTOP_TRAY=no
minimised_where_reachable() {
    if [ "$DESKTOP_TRAY" = yes ]; then minimised_to_tray "$1"; else minimised_in_task_list "$1"; fi
}

# Brings the minimised window back as the desktop lets the user: the tray icon's click, or the task
# list's (a pager's activation request).
restore_the_desktops_way() {
    if [ "$DESKTOP_TRAY" = yes ]; then activate_tray_item; else xdotool windowactivate "$1"; fi
}

shown_at() { [ "$(shown_place "$1")" = "$2" ]; }
# placed_or_hidden WINDOW PLACE: hidden, or shown at PLACE; LAST_PLACE holds where it was shown last.
placed_or_hidden() {
    LAST_PLACE=$(shown_place "$1") || return 0
    [ "$LAST_PLACE" = "$2" ]
}

# ring_now: a second start with text hands it to the running clock, which rings at once.
ring_now() {
    local first=$APP_PID
    start_program ring
    expect_exit_0 15
    APP_PID=$first
}

# desktop_scenario MINIMISE [FAULT]: the program on the desktop that desktop_start started, as a user meets
# it. MINIMISE is a command that minimises the focused clock through the window manager; FAULT, if given,
# runs while the clock is minimised before the ring that brings it back.
desktop_scenario() {
    local minimise=$1 fault=${2:-} place
    write_settings <<EOT
[START-UP]
Hours=6
Minutes=45
Date=2030-03-02
CountDownTimer=12
AlarmOn=0
EOT
    desktop_start_other_window
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    # Where the window manager first refuses to minimise the clock, the clock maps itself once more so that
    # xfwm4 works out its actions again; that is over once minimising is allowed.
    wait_for 10 "the window manager to allow minimising the clock (_NET_WM_ALLOWED_ACTIONS)" minimise_allowed "$MAIN_WIN"
    log "allowed actions: $(allowed_actions "$MAIN_WIN")"
    wait_viewable "$MAIN_WIN"

    activate_other_window
    holds_for 1 "the clock above the activated ordinary window" shown_above "$MAIN_WIN" "$OTHER_WIN"
    log "shown above the activated ordinary window"
    place=$(shown_place "$MAIN_WIN") || fail "the clock is not shown"
    log "the clock is at $place"

    activate_for_minimising "$MAIN_WIN"
    "$minimise"
    wait_for 10 "the minimised clock to wait where the user can get it back (tray: $DESKTOP_TRAY)" \
        minimised_where_reachable "$MAIN_WIN"
    log "minimised through the window manager: $(xprop -id "$MAIN_WIN" WM_STATE 2>/dev/null | tr -s '\n\t ' ' ')"
    restore_the_desktops_way "$MAIN_WIN"
    wait_for 10 "the clock to come back at $place" shown_at "$MAIN_WIN" "$place"
    wait_for 10 "the clock to come back above the other window" shown_above "$MAIN_WIN" "$OTHER_WIN"
    log "brought back the desktop's way, at $place"

    activate_for_minimising "$MAIN_WIN"
    "$minimise"
    wait_for 10 "the clock to be minimised again" minimised_where_reachable "$MAIN_WIN"
    if [ -n "$fault" ]; then
        "$fault"
        # A window manager that takes over puts the minimised window where it likes; from then on that is
        # its place.
        place=$(window_place "$MAIN_WIN")
        log "after that, the minimised clock is at $place"
    fi
    activate_other_window
    ring_now
    blinks_in_place "$MAIN_WIN" "$place" "$OTHER_WIN"
    [ "$DESKTOP_SCREEN_PICTURES" = no ] || blink_seen_on_screen "$MAIN_WIN"
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1
    shown_at "$MAIN_WIN" "$place" || fail "after Stop the clock is at $(shown_place "$MAIN_WIN"), not at $place"
    log "the ring from minimised blinked in place; Stop ended it"

    activate_other_window
    ring_now
    blinks_in_place "$MAIN_WIN" "$place" "$OTHER_WIN"
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1
    log "the ring over the focused window blinked in place; Stop ended it"

    close_main_window
    expect_exit_0
    expect_crlf_lines
    expect_setting Hours 6
    expect_setting Minutes 45
    expect_setting Date 2030-03-02
    expect_setting CountdownTimer 12
    expect_setting AlarmOn 0
    log "closed with status 0 and the settings saved"
}
