#!/usr/bin/env bash
# Starts the real program under Xvfb, checks the first picture on screen, checks that the
# idle program sleeps, and ends it with its shortcut, expecting a clean exit.
source "$(dirname "$0")/lib.sh"
start_xvfb
start_app "$1"

# The first picture fills the initial client area: the start region's top-left corner has
# colour index 100, the point near (-0.25, 0) lies inside the set.
ok=
for _ in $(seq 50); do
    shoot "$WORK/shot.png"
    if top=$(picture_top "$WORK/shot.png" "13 0 128") &&
        [[ "$(pixel "$WORK/shot.png" 223 $((top + 159)))" == "0 0 0" ]]; then
        ok=1
        break
    fi
    sleep 0.2
done
[[ -n "$ok" ]] || fail "the first picture did not appear"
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

xdotool windowfocus --sync "$WIN" 2>/dev/null || true
xdotool key ctrl+x
for _ in $(seq 50); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end on Ctrl+X"
set +e
wait "$APP_PID"
status=$?
set -e
APP_PID=
[[ $status -eq 0 ]] || fail "exit status $status"
echo "e2e smoke: 1 passed, 0 failed"
