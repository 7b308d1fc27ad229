#!/usr/bin/env bash
# On a display scaled by 2 the picture is computed at the screen's device pixels: the window
# keeps its size in window coordinates while the picture has twice the pixels across, and
# neighbouring device pixels differ where the set's boundary runs, as no enlarged picture's
# would.
source "$(dirname "$0")/lib.sh"
start_xvfb
export QT_SCALE_FACTOR=2
start_app "$1"

wait_first_picture 2
top=$TOP
wait_settled
size=$(xdotool getwindowgeometry "$WIN" | awk '/Geometry/ {print $2}')
[[ "$size" == 816x* ]] || fail "the window is not 408 window units (816 device pixels) wide: $size"

# A row through the set: count pairs of device pixels (2k, 2k + 1) that differ.
row=$((top + 360))
differing=$("$CONVERT" "$WORK/shot.png" -crop "816x1+0+$row" +repage -depth 8 txt:- |
    awk 'NR > 1 { split($1, xy, ","); x = xy[1] + 0; c[x] = $3 }
         END { n = 0; for (k = 0; k < 408; k++) if (c[2 * k] != c[2 * k + 1]) n++; print n }')
((differing > 10)) || fail "only $differing device-pixel pairs differ: the picture is enlarged"
echo "e2e hidpi: 1 passed, 0 failed"
