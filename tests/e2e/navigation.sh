#!/usr/bin/env bash
# Navigates the real program under Xvfb as a user would: marks a box on the picture with two
# clicks and checks the new picture, steps back with Ctrl+Z, zooms in with Ctrl+E, cancels
# an open band with Esc, and zooms with the mouse wheel. $2 is the helper that prints what the core computes for a pixel.
source "$(dirname "$0")/lib.sh"
EXPECT=$2
start_xvfb
start_app "$1"

# Colours of row 0, which the renderer computes pixel by pixel: "r g b" per pixel, for the
# region's RealMin, RealMax and ImagMax and the picture's width.
expected_row0() {
    local x
    for x in $5; do "$EXPECT" colour "$1" "$2" "$3" "$4" "$x"; done
}
seen_row0() {
    local x
    for x in $3; do printf '%s\n' "$(pixel "$1" "$x" "$2")"; done
}

# Waits until the screen holds a finished picture whose row 0 shows the region given (RealMin
# RealMax ImagMax): two screenshots in a row alike and the pixels as the core computes them.
# Leaves the screenshot in $WORK/shot.png and the picture's size in PW and PH.
COLUMNS_TO_CHECK=
wait_for_picture() {
    local previous=
    for _ in $(seq 100); do
        shoot "$WORK/shot.png"
        local geometry
        geometry=$(xdotool getwindowgeometry "$WIN" | awk '/Geometry/ {print $2}')
        PW=${geometry%x*}
        PH=$((${geometry#*x} - TOP))
        COLUMNS_TO_CHECK="0 1 57 $((PW / 3)) $((PW / 2 + 1)) $((PW - 2)) $((PW - 1))"
        local now
        now=$("$CONVERT" "$WORK/shot.png" rgb:- | md5sum)
        if [[ "$now" == "$previous" ]] &&
            [[ "$(seen_row0 "$WORK/shot.png" "$TOP" "$COLUMNS_TO_CHECK")" == \
                "$(expected_row0 "$1" "$2" "$3" "$PW" "$COLUMNS_TO_CHECK")" ]]; then
            return 0
        fi
        previous=$now
        sleep 0.2
    done
    return 1
}

same_picture() { [[ "$("$CONVERT" "$1" rgb:- | md5sum)" == "$("$CONVERT" "$2" rgb:- | md5sum)" ]]; }

# The menu bar lies above the picture; the start region's top-left corner has index 100.
wait_first_picture
wait_for_picture -2 1.2 1.25 || fail "the first picture is not the start region"
cp "$WORK/shot.png" "$WORK/start.png"
START_W=$PW
START_H=$PH
[[ "$START_W" == 408 ]] || fail "the first picture is $START_W pixels wide"

# Two clicks, no drag: the first release anchors the band, the box follows the mouse, the
# second release selects it.
xdotool mousemove --window "$WIN" 100 $((TOP + 80)) click 1
sleep 0.3
xdotool mousemove --window "$WIN" 180 $((TOP + 150))
sleep 0.3
xdotool mousemove --window "$WIN" 200 $((TOP + 200))
sleep 0.5
shoot "$WORK/band.png"
[[ -n "${KURBO_SHOT_DIR:-}" ]] && cp "$WORK/band.png" "$KURBO_SHOT_DIR/band.png"
same_picture "$WORK/band.png" "$WORK/start.png" && fail "the open band is not shown"
# The band is white xor the picture, on its outline only.
read -r r g b <<<"$(pixel "$WORK/start.png" 100 $((TOP + 80)))"
[[ "$(pixel "$WORK/band.png" 100 $((TOP + 80)))" == "$((255 - r)) $((255 - g)) $((255 - b))" ]] ||
    fail "the band's corner shows $(pixel "$WORK/band.png" 100 $((TOP + 80)))"
[[ "$(pixel "$WORK/band.png" 150 $((TOP + 120)))" == "$(pixel "$WORK/start.png" 150 $((TOP + 120)))" ]] ||
    fail "the band covers its inside"
xdotool click 1

# The selection reads no ImagMin: the box's top and height are measured from ImagMax.
selected=$("$EXPECT" select -2 1.2 0 1.25 "$START_W" "$START_H" "$START_W" \
    100 80 200 200) || fail "the helper finds no selection"
read -r sel_rmin sel_rmax _ sel_imax <<<"$selected"
wait_for_picture "$sel_rmin" "$sel_rmax" "$sel_imax" || fail "the selected part is not shown"
[[ -n "${KURBO_SHOT_DIR:-}" ]] && cp "$WORK/shot.png" "$KURBO_SHOT_DIR/selected.png"
# The window was fitted to the box, which has the proportions of the client area it was
# marked in: the width is kept and the height follows.
[[ "$PW" == "$START_W" ]] || fail "the fitted picture is $PW pixels wide"
(( PH * START_W - START_H * PW <= PW && START_H * PW - PH * START_W <= PW )) ||
    fail "the fitted picture ${PW}x$PH has not the box's aspect"
same_picture "$WORK/shot.png" "$WORK/start.png" && fail "the picture did not change"

xdotool windowfocus --sync "$WIN" 2>/dev/null || true
xdotool key ctrl+z
wait_for_picture -2 1.2 1.25 || fail "Ctrl+Z did not return to the start view"
if [[ "$PW" == "$START_W" && "$PH" == "$START_H" ]]; then
    same_picture "$WORK/shot.png" "$WORK/start.png" || fail "Ctrl+Z shows another picture"
fi
back_w=$PW
back_h=$PH

xdotool key ctrl+e
zoomed=$("$EXPECT" zoomin -2 1.2 1.25 "$back_w" "$back_h") || fail "the helper refuses the zoom"
read -r zoom_rmin zoom_rmax _ zoom_imax <<<"$zoomed"
wait_for_picture "$zoom_rmin" "$zoom_rmax" "$zoom_imax" || fail "Ctrl+E did not zoom in"
cp "$WORK/shot.png" "$WORK/zoomed.png"

# Esc while a band is open: the band goes, the picture stays as it was.
xdotool mousemove --window "$WIN" 150 $((TOP + 100)) click 1
sleep 0.3
xdotool mousemove --window "$WIN" 250 $((TOP + 190))
sleep 0.5
shoot "$WORK/band2.png"
same_picture "$WORK/band2.png" "$WORK/zoomed.png" && fail "the second band is not shown"
xdotool key Escape
sleep 0.5
shoot "$WORK/after.png"
same_picture "$WORK/after.png" "$WORK/zoomed.png" || fail "Esc did not leave the picture as it was"
# With the band gone, the next click opens a new one instead of selecting.
xdotool mousemove --window "$WIN" 60 $((TOP + 60)) click 1
sleep 0.3
xdotool mousemove --window "$WIN" 70 $((TOP + 70))
sleep 0.5
xdotool key Escape
sleep 0.5
shoot "$WORK/after2.png"
same_picture "$WORK/after2.png" "$WORK/zoomed.png" || fail "a click after Esc selected a region"

# The mouse wheel: a notch forward zooms in about the point under the pointer, a notch back
# zooms out about it.
zoom_w=$PW
zoom_h=$PH
xdotool mousemove --window "$WIN" 120 $((TOP + 90)) click 4
wheeled=$("$EXPECT" wheel "$zoom_rmin" "$zoom_rmax" "$zoom_imax" "$zoom_w" "$zoom_h" 120 90 in) ||
    fail "the helper refuses the wheel's zoom"
read -r wheel_rmin wheel_rmax _ wheel_imax <<<"$wheeled"
wait_for_picture "$wheel_rmin" "$wheel_rmax" "$wheel_imax" || fail "the wheel did not zoom in"
xdotool mousemove --window "$WIN" 300 $((TOP + 40)) click 5
out=$("$EXPECT" wheel "$wheel_rmin" "$wheel_rmax" "$wheel_imax" "$PW" "$PH" 300 40 out) ||
    fail "the helper refuses the wheel's zoom out"
read -r out_rmin out_rmax _ out_imax <<<"$out"
wait_for_picture "$out_rmin" "$out_rmax" "$out_imax" || fail "the wheel did not zoom out"

echo "e2e navigation: 1 passed, 0 failed"
