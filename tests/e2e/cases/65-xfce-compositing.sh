# Xfce as it starts by default: xfwm4 as a compositing manager, with xfce4-panel and its notification
# area. The same as case 63 otherwise; here the blink hides the window by its opacity, which the screen
# must show, and xfwm4, which works out a window's actions only when it maps it, must still come to offer
# minimising the clock.
# shellcheck source=63-xfce.sh
source "$E2E_DIR/cases/63-xfce.sh"

run_case() {
    DESKTOP_XFWM4_COMPOSITOR=on
    xfce_scenario
}
