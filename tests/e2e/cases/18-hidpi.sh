# On a screen scaled by 2, asked for in Qt's QT_SCALE_FACTOR=2 and, separately, in the X server's
# "Xft.dpi: 192", the window is twice its size in device pixels with every control in its place and
# nothing cut off, and the window's and the tray's icons are drawn at the doubled sizes, not enlarged.
#
# Each scaled window is compared with the window at scale 1, enlarged by 2. The clock labels tick, so both
# programs show the same moment: the scaled one runs in a time zone that puts its clock back by the whole
# seconds between the two pictures, and each program is stopped (SIGSTOP) late in that second, once its
# display has shown it, while its picture is taken.
CASE_WM=icewm

readonly SMALL=584x402 LARGE=1168x804

client_size() { xwininfo -id "$1" | awk -F': *' '/Width/ { w = $2 } /Height/ { h = $2 } END { print w "x" h }'; }

# ---------------------------------------------------------------------------------------------------------
# The X server's resources, where a desktop keeps Xft.dpi. They are put back as they were at the end, so
# the cases after this one meet the server they expect.

SAVED_RESOURCES=""
save_resources() { SAVED_RESOURCES=$(xrdb -query 2>/dev/null); }
restore_resources() {
    if [ -n "$SAVED_RESOURCES" ]; then
        printf '%s\n' "$SAVED_RESOURCES" | xrdb -nocpp -load
    else
        xrdb -remove
    fi
}
# set_xft_dpi [DPI]: the resources as saved, with Xft.dpi set to DPI or, without DPI, not set at all.
set_xft_dpi() {
    {
        printf '%s\n' "$SAVED_RESOURCES" | grep -v '^Xft\.dpi:'
        [ -z "${1:-}" ] || echo "Xft.dpi: $1"
    } | xrdb -nocpp -load
}

# ---------------------------------------------------------------------------------------------------------
# A picture of the window at a known moment of its clock

# time_zone SECONDS: a zone whose clock is SECONDS behind universal time.
time_zone() { printf 'ZRV+%d:%02d:%02d' $(($1 / 3600)) $(($1 / 60 % 60)) $(($1 % 60)); }

# shoot_frozen SECOND FILE: late in the wall clock's SECOND (epoch seconds), when the display has long shown
# it, stops the program, takes a picture of its window and lets it go on. Status 1 when that moment has
# passed already or the stop came too late in the second.
shoot_frozen() {
    local second=$1 file=$2 from to status
    from=$((second * 1000000 + 700000))
    to=$((second * 1000000 + 950000))
    (($(now_us) < from)) || return 1
    while (($(now_us) < from - 300000)); do sleep 0.1; done
    while (($(now_us) < from)); do pause_briefly; done
    kill -STOP "$APP_PID"
    if (($(now_us) >= to)); then
        kill -CONT "$APP_PID"
        return 1
    fi
    import -window "$MAIN_WIN" "$file" 2>/dev/null
    status=$?
    kill -CONT "$APP_PID"
    return "$status"
}

# Block averages of the two pictures at scale 1, 4 by 4 pixels: how each glyph is rasterised at either
# scale averages out, while a control or a piece of text that is missing, cut or moved does not.
# window_difference SMALL_PICTURE LARGE_PICTURE prints the largest difference of a block, in per cent.
window_difference() {
    local blocks=146x100!
    convert "$1" -filter box -resize "$blocks" "$CASE_DIR/blocks-small.png"
    convert "$2" -filter box -resize "$blocks" "$CASE_DIR/blocks-large.png"
    compare -metric PAE "$CASE_DIR/blocks-small.png" "$CASE_DIR/blocks-large.png" null: 2>&1 |
        sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p' | awk '{ printf "%.1f\n", $1 * 100 }'
}

# Drawn right, the largest difference is about 15 %; a control moved by one pixel of the design (two
# device pixels) gives 23 %, a missing letter 24 to 50 %.
readonly MOST_DIFFERENCE=20

# ---------------------------------------------------------------------------------------------------------
# Icons

# window_icons WINDOW NAME: writes each picture of the window's _NET_WM_ICON to $CASE_DIR/NAME-SIZE.png and
# prints, a line each, its size and its rim: the pixels neither transparent nor opaque. A picture drawn at
# its size has an anti-aliased rim about a pixel wide, so its rim grows with the size; one scaled from
# another size has a blurred rim, two pixels wide or more.
window_icons() {
    local text
    xprop -notype -f _NET_WM_ICON 32c _NET_WM_ICON -id "$1" | sed 's/^_NET_WM_ICON = //' | tr ',' '\n' |
        tr -d ' ' | awk -v base="$CASE_DIR/$2" '
            BEGIN { state = "width" }
            state == "width" { w = $1; state = "height"; next }
            state == "height" {
                h = $1; n = 0; rim = 0; file = base "-" w ".txt"; state = "pixels"
                printf "# ImageMagick pixel enumeration: %d,%d,255,srgba\n", w, h > file
                next
            }
            state == "pixels" {
                a = int($1 / 16777216)
                if (a > 0 && a < 255) rim++
                printf "%d,%d: (%d,%d,%d,%d)\n", n % w, int(n / w), int($1 / 65536) % 256, int($1 / 256) % 256, $1 % 256, a > file
                if (++n == w * h) { close(file); print w, rim; state = "width" }
            }'
    for text in "$CASE_DIR/$2"-*.txt; do
        [ -e "$text" ] || continue
        convert "txt:$text" "${text%.txt}.png" && rm -f "$text"
    done
}

# rim_of SIZE LIST: the rim of the picture of SIZE in a list from window_icons; empty when there is none.
rim_of() { awk -v size="$1" '$1 == size { print $2; exit }' <<<"$2"; }

# tray_shot FILE: a picture of the program's tray icon, once the tray shows it whole: more than a flat slot,
# and the same as the picture before.
tray_shot() {
    local previous=$CASE_DIR/tray-previous.png
    import -window "$TRAY_ICON" "$1" 2>/dev/null || return 1
    if [ "$(identify -format %k "$1")" -gt 8 ] && [ -f "$previous" ] &&
        [ "$(compare -metric AE "$previous" "$1" null: 2>&1)" = 0 ]; then
        rm -f "$previous"
        return 0
    fi
    cp "$1" "$previous"
    return 1
}

# ---------------------------------------------------------------------------------------------------------
# The checks of one run

REFERENCE_SECOND=""
STARTUP_US=0

# start_pictured NAME ZONE_SECONDS SECOND [ENV...]: starts the program with its clock ZONE_SECONDS behind
# and takes the picture NAME.png in the wall clock's SECOND; without a SECOND, in the first second it can
# (which becomes REFERENCE_SECOND). Status 1, with the program closed again, when the second was missed.
start_pictured() {
    local name=$1 zone=$2 second=$3 started
    shift 3
    CASE_ENV=(TZ="$(time_zone "$zone")" "$@")
    started=$(now_us)
    start_program
    find_main_window
    wait_viewable "$MAIN_WIN"
    wait_focused "$MAIN_WIN"
    STARTUP_US=$(($(now_us) - started))
    # Nothing hovers over a control while the picture is taken.
    xdotool mousemove 0 0
    if [ -z "$second" ]; then
        second=$(($(now_us) / 1000000 + 1))
        REFERENCE_SECOND=$second
    fi
    if ! shoot_frozen "$second" "$CASE_DIR/$name.png"; then
        log "$name: missed the picture in second $second"
        close_main_window
        expect_exit_0
        return 1
    fi
    log "$name: picture taken in second $second, the clock showing $(TZ=$(time_zone "$zone") date -d "@$second" +%T)"
}

# check_size NAME SIZE: the window's client area and its size hints, in device pixels.
check_size() {
    local hints
    [ "$(client_size "$MAIN_WIN")" = "$2" ] || fail "$1: the window is $(client_size "$MAIN_WIN"), expected $2"
    hints=$(xprop -id "$MAIN_WIN" WM_NORMAL_HINTS)
    if ! grep -q "minimum size: ${2/x/ by }" <<<"$hints" || ! grep -q "maximum size: ${2/x/ by }" <<<"$hints"; then
        fail "$1: the size hints are not $2: $hints"
    fi
    log "$1: the window is $2 device pixels"
}

# check_window_icons NAME: every size of the window icon at scale 1 is there doubled, drawn at its size.
check_window_icons() {
    local name=$1 icons size rim small_rim
    icons=$(window_icons "$MAIN_WIN" "$name-icon")
    log "$name: window icon sizes (rim pixels): $(tr '\n' ' ' <<<"$icons")"
    for size in $(awk '{ print $1 }' <<<"$ICONS_1X"); do
        rim=$(rim_of $((size * 2)) "$icons")
        [ -n "$rim" ] || fail "$name: the window icon has no $((size * 2))-pixel picture, the $size-pixel one doubled: $(tr '\n' ' ' <<<"$icons")"
        small_rim=$(rim_of "$size" "$ICONS_1X")
        ((rim < small_rim * 3)) ||
            fail "$name: the $((size * 2))-pixel window icon is scaled from another size, not drawn at its own (a rim of $rim pixels; $small_rim in the $size-pixel one)"
    done
}

# check_tray_icon NAME: a picture of the tray icon, which at scale 2 must be the picture at scale 1. The tray
# slot keeps its size in device pixels (icewm does not scale); the scaled program draws into it at twice
# its own pixel size, so the picture is the one at scale 1, pixel for pixel, not an enlarged one.
check_tray_icon() {
    local name=$1 differing
    xdotool windowminimize "$MAIN_WIN"
    wait_unmapped "$MAIN_WIN"
    wait_one_tray_icon
    xdotool mousemove 0 0
    wait_for 5 "a settled picture of the tray icon" tray_shot "$CASE_DIR/$name-tray.png"
    if [ "$name" != scale-1 ]; then
        [ "$(client_size "$TRAY_ICON")" = "$(identify -format %wx%h "$CASE_DIR/scale-1-tray.png")" ] ||
            fail "$name: the tray slot is $(client_size "$TRAY_ICON"), not the slot at scale 1"
        differing=$(compare -metric AE -fuzz 10% "$CASE_DIR/scale-1-tray.png" "$CASE_DIR/$name-tray.png" null: 2>&1)
        ((differing <= 4)) ||
            fail "$name: the tray icon differs from the one at scale 1 in $differing pixels: it is not drawn at the slot's device pixels"
    fi
    log "$name: the tray icon fills its $(client_size "$TRAY_ICON") slot${differing:+, $differing pixels differ from scale 1}"
    click_tray_icon 1
    wait_viewable "$MAIN_WIN" 5
    wait_for 5 "the tray icon to go" no_tray_icon
}

# check_clicks NAME: the controls answer at their places doubled: "Ring Now" rings, the large "Stop" stops.
check_clicks() {
    CASE_SCALE=2
    click_control "$MAIN_WIN" ring-now
    observe_blinking "$MAIN_WIN" 4
    click_control_in_blinking_window "$MAIN_WIN" big-stop
    stays_viewable "$MAIN_WIN" 1
    CASE_SCALE=1
    log "$1: \"Ring Now\" and \"Stop\" answer at their places doubled"
}

# scaled_run NAME [ENV...]: the program at scale 2, with its clock showing the reference picture's moment.
# A start that missed its second starts again with more time; a picture that differs is taken once more
# from a new start, since a program held up for most of a second would still show the second before.
scaled_run() {
    local name=$1 attempt now margin difference="" differed=0
    shift
    margin=$((2 * STARTUP_US / 1000000 + 3))
    for attempt in 1 2 3 4; do
        now=$(($(now_us) / 1000000))
        if ! start_pictured "$name" $((now + margin - REFERENCE_SECOND)) $((now + margin)) "$@"; then
            margin=$((margin * 2))
            continue
        fi
        difference=$(window_difference "$CASE_DIR/scale-1.png" "$CASE_DIR/$name.png")
        log "$name: largest difference of a 4x4 block from the window at scale 1: $difference %"
        awk -v d="$difference" -v most="$MOST_DIFFERENCE" 'BEGIN { exit !(d <= most) }' && break
        differed=$((differed + 1))
        ((differed < 2)) ||
            fail "$name: the window differs from the window at scale 1, enlarged by 2, by $difference % in a block (at most $MOST_DIFFERENCE %): a control is missing, moved or cut; see $CASE_DIR/$name.png"
        log "$name: more than $MOST_DIFFERENCE %; once more from a new start"
        cp "$CASE_DIR/$name.png" "$CASE_DIR/$name-differing.png"
        close_main_window
        expect_exit_0
        difference=""
    done
    [ -n "$difference" ] || fail "$name: four starts missed their picture's second"
    check_size "$name" "$LARGE"
    check_window_icons "$name"
    check_tray_icon "$name"
    check_clicks "$name"
    close_main_window
    expect_exit_0
}

ICONS_1X=""

run_case() {
    # Only the runs below scale the program.
    unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING QT_SCALE_FACTOR_ROUNDING_POLICY \
        QT_USE_PHYSICAL_DPI QT_FONT_DPI
    save_resources
    trap 'restore_resources; stop_leftover_program' EXIT
    set_xft_dpi

    # Fixed values, so that the fields, the calendar and the alarm moment read the same in every run.
    write_settings <<EOT
[START-UP]
Hours=7
Minutes=30
Date=2031-05-20
AlarmOn=0
EOT

    local _
    for _ in 1 2 3; do
        start_pictured scale-1 0 "" && break
    done
    [ -f "$CASE_DIR/scale-1.png" ] || fail "scale-1: three starts missed their picture's second"
    check_size scale-1 "$SMALL"
    ICONS_1X=$(window_icons "$MAIN_WIN" scale-1-icon)
    [ -n "$ICONS_1X" ] || fail "scale-1: the window has no icon"
    log "scale-1: window icon sizes (rim pixels): $(tr '\n' ' ' <<<"$ICONS_1X")"
    check_tray_icon scale-1
    close_main_window
    expect_exit_0

    scaled_run qt-scale-factor QT_SCALE_FACTOR=2

    set_xft_dpi 192
    log "the X server's resources now say Xft.dpi: 192"
    scaled_run xft-dpi
}
