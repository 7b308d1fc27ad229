#!/usr/bin/env bash
# Window frames under a window manager (openbox): the main window carries the program's icon;
# minimizing the About dialog, whose minimize button openbox shows whatever the program asks,
# does not take the program off the screen, while minimizing the main window still works; a
# message box is wide enough for the title bar to show its title in full.
source "$(dirname "$0")/lib.sh"
start_xvfb
start_openbox
start_app "$1"
wait_first_picture

# The program's icon comes in several sizes; a generic one has a single size.
icons=$(xprop -id "$WIN" _NET_WM_ICON | grep -c 'Icon (' || true)
((icons >= 4)) || fail "the main window shows no program icon ($icons icon sizes)"

wm_state() { xprop -id "$1" WM_STATE | awk '/window state/ {print $3}'; }
find_window() {
    local id=
    for _ in $(seq 50); do
        id=$(xdotool search --name "$1" 2>/dev/null | head -n1 || true)
        [[ -n "$id" ]] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

xdotool windowfocus --sync "$WIN"
xdotool key alt+question
ABOUT=$(find_window '^Info zum Velmora Kurbomännchenprogramm$') || fail "the About dialog did not open"
sleep 0.5
xdotool windowminimize "$ABOUT"
sleep 1
[[ "$(wm_state "$ABOUT")" == Normal ]] || fail "the minimized About dialog stayed away"
[[ "$(wm_state "$WIN")" == Normal ]] || fail "minimizing About took the main window away"

# A click on the main window's frame activates it before its minimize button acts.
xdotool windowactivate --sync "$WIN"
xdotool windowminimize "$WIN"
sleep 1
[[ "$(wm_state "$WIN")" == Iconic ]] || fail "the main window cannot be minimized any more"
xdotool windowactivate "$WIN" 2>/dev/null || true
for _ in $(seq 30); do
    [[ "$(wm_state "$WIN")" == Normal ]] && break
    sleep 0.1
done
[[ "$(wm_state "$WIN")" == Normal ]] || fail "the main window did not come back"
xdotool windowactivate --sync "$ABOUT" 2>/dev/null || true
xdotool key Return
sleep 0.5

# A refused OK in the parameter dialog: depth 0.
xdotool windowfocus --sync "$WIN"
xdotool key ctrl+d
find_window '^Kurbomännchen-Parameter$' >/dev/null || fail "the parameter dialog did not open"
sleep 0.5
xdotool key alt+t
xdotool type 0
xdotool key Return Return
BOX=$(find_window '^Velmora Kurbomännchen$') || fail "no message box"
sleep 0.5
# openbox sets titles in bold 8-point sans; the title bar holds the window's icon and three
# buttons besides the title.
title_width=$("$CONVERT" -density 96 -font DejaVu-Sans-Bold -pointsize 8 \
    label:"Velmora Kurbomännchen" -format '%w' info:)
box_width=$(xwininfo -id "$BOX" | awk '/Width:/ {print $2}')
((box_width >= title_width + 80)) ||
    fail "the message box is $box_width pixels wide, its title needs $title_width and the buttons"
"$IMPORT" -window root "$WORK/frames.png"
[[ -n "${KURBO_SHOTS:-}" ]] && cp "$WORK/frames.png" "$KURBO_SHOTS/window_frames.png"
xdotool key Return

echo "e2e window frames: 1 passed, 0 failed"
