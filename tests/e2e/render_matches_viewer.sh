#!/usr/bin/env bash
# kurbo-render writes the very picture the viewer shows for the same region, size and colour
# mode: the start view at the initial client size, pixel for pixel against a screenshot.
#   render_matches_viewer.sh VIEWER KURBO_RENDER
source "$(dirname "$0")/lib.sh"
start_xvfb
start_app "$1"
wait_first_picture
wait_settled
"$CONVERT" "$WORK/shot.png" -crop "408x354+0+$TOP" +repage "$WORK/viewer.png"
end_app_with_ctrl_x

printf -- '-2,1.2\r\n-1.25,1.25\r\n100\r\n3,10\r\n' >"$WORK/start.kbo"
"$2" "$WORK/start.kbo" --size 408x354 --mode grad -o "$WORK/render.png" >/dev/null 2>&1 ||
    fail "kurbo-render failed"
differing=$(/usr/bin/compare -metric AE "$WORK/viewer.png" "$WORK/render.png" null: 2>&1 || true)
[[ "$differing" == 0 ]] || fail "$differing pixels differ between the viewer and kurbo-render"
echo "e2e render matches viewer: 1 passed, 0 failed"
