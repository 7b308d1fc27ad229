#!/usr/bin/env bash
# Starts the real program under Xvfb, waits for the first picture, copies it with Ctrl+C and
# reads the clipboard as another program would: the image must be the picture on screen.
source "$(dirname "$0")/lib.sh"
start_xvfb
start_app "$1"

wait_first_picture
top=$TOP
# Let the render finish, so that the screenshot and the copy show the same picture.
wait_settled

xdotool windowfocus --sync "$WIN" 2>/dev/null || true
xdotool key ctrl+c
copied=
for _ in $(seq 50); do
    if xclip -selection clipboard -t image/png -o >"$WORK/clip.png" 2>/dev/null &&
        [[ -s "$WORK/clip.png" ]]; then
        copied=1
        break
    fi
    sleep 0.1
done
[[ -n "$copied" ]] || fail "no image/png on the clipboard"

size=$("$CONVERT" "$WORK/clip.png" -format "%wx%h" info:)
[[ "$size" == "408x354" ]] || fail "the copied picture is $size, not 408x354"

# The picture area of the screenshot, pixel for pixel against the copy.
"$CONVERT" "$WORK/shot.png" -crop "408x354+0+$top" +repage "$WORK/area.png"
for point in "0 0" "407 0" "0 353" "407 353" "223 159" "100 200" "300 80" "204 177"; do
    read -r x y <<<"$point"
    [[ "$(pixel "$WORK/clip.png" "$x" "$y")" == "$(pixel "$WORK/area.png" "$x" "$y")" ]] ||
        fail "pixel $x,$y: copy $(pixel "$WORK/clip.png" "$x" "$y"), screen $(pixel "$WORK/area.png" "$x" "$y")"
done
# compare prints the number of differing pixels and exits 1 when there are any.
different=$(/usr/bin/compare -metric AE "$WORK/clip.png" "$WORK/area.png" null: 2>&1 || true)
[[ "$different" == "0" ]] || fail "$different pixels of the copy differ from the screen"
echo "e2e clipboard: 1 passed, 0 failed"
