#!/usr/bin/env bash
# Starts the real program under Xvfb, checks the first picture on screen, checks that the
# idle program sleeps, and ends it with its shortcut, expecting a clean exit.
source "$(dirname "$0")/lib.sh"
start_xvfb
start_app "$1"

# The first picture fills the initial client area: the start region's top-left corner has
# colour index 100, the point near (-0.25, 0) lies inside the set.
wait_first_picture
[[ -n "${KURBO_SHOT:-}" ]] && cp "$WORK/shot.png" "$KURBO_SHOT"
size=$(xdotool getwindowgeometry "$WIN" | awk '/Geometry/ {print $2}')
[[ "$size" == 408x* ]] || fail "window width is not 408 pixels: $size"

# Once the picture is complete the program must sleep: under 5 % of a core over two seconds.
sleep 0.5
before=$(cpu_ticks "$APP_PID")
sleep 2
after=$(cpu_ticks "$APP_PID")
ticks_per_second=$(getconf CLK_TCK)
(( (after - before) * 100 <= 2 * ticks_per_second * 5 )) ||
    fail "the idle program used $((after - before)) ticks in 2 s"

end_app_with_ctrl_x
echo "e2e smoke: 1 passed, 0 failed"
