#!/usr/bin/env bash
# Takes the README's screenshot: the viewer's first picture, on a private Xvfb display, as a
# user sees it (menu bar included). Writes docs/screenshot.png, or the file given as $2.
#   tools/screenshot.sh [path/to/kurbo] [out.png]
# The end-to-end helpers are reused so that the program is started and found exactly as the
# tests do it.
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/e2e/lib.sh"

app=${1:-$root/build/src/app/kurbo}
out=${2:-$root/docs/screenshot.png}
[[ -x "$app" ]] || fail "$app is missing: build the program first (make run or make test)"

start_xvfb
start_app "$app"

# The picture is complete once two screenshots a moment apart show the same pixels and its top-left
# pixel shows the start region's colour, not the empty background.
previous=
for _ in $(seq 100); do
    sleep 0.3
    shoot "$WORK/shot.png"
    picture_top "$WORK/shot.png" "13 0 128" >/dev/null || continue
    current=$("$CONVERT" "$WORK/shot.png" -format "%#" info:)
    [[ "$current" == "$previous" ]] && break
    previous=$current
done
[[ "$current" == "$previous" ]] || fail "the picture did not settle"

# Without its time stamps the file changes only when the picture does.
"$CONVERT" "$WORK/shot.png" -strip "$out"

end_app_with_ctrl_x
echo "screenshot written to $out ($(/usr/bin/identify -format '%wx%h' "$out"))"
