#!/usr/bin/env bash
# A fit-mode render after the window was maximized, under a real window manager (openbox),
# which answers a restore, a move and a resize some time later, each on its own: afterwards the
# window is in the normal state, at the top left corner of the screen, and its client area is
# the picture, which fills it to the last pixel. Run several times, since the window manager's
# answers arrive in their own time.
source "$(dirname "$0")/lib.sh"
start_xvfb
start_openbox
start_app "$1"
wait_first_picture

state() { xprop -id "$WIN" _NET_WM_STATE; }
extents() { xprop -id "$WIN" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g'; }
# The client window's position on the screen.
client_at() { xwininfo -id "$WIN" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}'; }

# Rounds 1 to 3 zoom in; round 4 loads a 4:3 region, whose width from the maximized client
# height would leave the screen.
printf -- '-2,2\r\n-1.5,1.5\r\n100\r\n3,10\r\n' >"$WORK/vier-zu-drei.kbo"
for round in 1 2 3 4; do
    wmctrl -i -r "$WIN" -b add,maximized_vert,maximized_horz
    for _ in $(seq 50); do
        state | grep -q MAXIMIZED_HORZ && break
        sleep 0.1
    done
    state | grep -q MAXIMIZED_HORZ || fail "round $round: the window manager did not maximize the window"
    wait_settled

    xdotool windowfocus --sync "$WIN" 2>/dev/null || true
    if ((round < 4)); then
        # "Hin&einzoomen" renders in fit mode.
        xdotool key ctrl+e
    else
        xdotool key alt+d l
        sleep 1
        xdotool type "$WORK/vier-zu-drei.kbo"
        xdotool key Return
    fi
    sleep 0.5
    wait_settled

    state | grep -q MAXIMIZED && fail "round $round: still maximized: $(state)"
    read -r left right top bottom <<<"$(extents)"
    read -r x y <<<"$(client_at)"
    w=$(/usr/bin/identify -format '%w' "$WORK/shot.png")
    h=$(/usr/bin/identify -format '%h' "$WORK/shot.png")
    [[ "$x $y" == "$left $top" ]] ||
        fail "round $round: the client is at $x, $y, not below a frame at 0, 0 ($left $right $top $bottom)"
    # Frame and all within the screen (1280 pixels across).
    ((left + w + right <= 1280)) || fail "round $round: the window is $((left + w + right)) pixels wide"
    # The picture reaches the client area's bottom right corner: no background is left there.
    corner=$(pixel "$WORK/shot.png" $((w - 1)) $((h - 1)))
    background=$(pixel "$WORK/shot.png" $((w - 1)) 2)
    [[ "$corner" != "$background" ]] ||
        fail "round $round: the picture does not fill the client area (corner $corner)"
    echo "round $round: normal, client at $x, $y, ${w}x${h}"
done
echo "e2e maximized fit: 1 passed, 0 failed"
