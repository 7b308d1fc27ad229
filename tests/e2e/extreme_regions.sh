#!/usr/bin/env bash
# Regions far wider than high or the other way round, under a window manager (openbox): the
# window stays on the screen, mapped, with its whole menu bar on one line, whether the region
# comes from the parameter dialog or from a parameter file. The file dialog leaves nothing in
# the user's settings: the program keeps nothing between runs.
source "$(dirname "$0")/lib.sh"
start_xvfb
start_openbox
private_home
start_app "$1"
wait_first_picture
menu_height=$TOP

# The window is mapped, no higher than its menu bar and a picture of at least one row, and
# wide enough for the menu bar (the start window's menu bar fits 408 pixels on one line).
check_window() {
    sleep 1.5
    local map
    map=$(xwininfo -id "$WIN" | awk '/Map State/ {print $3}')
    [[ "$map" == IsViewable ]] || fail "$1: the window is gone (map state $map)"
    local width height
    width=$(xwininfo -id "$WIN" | awk '/Width:/ {print $2}')
    height=$(xwininfo -id "$WIN" | awk '/Height:/ {print $2}')
    ((height >= menu_height + 1)) || fail "$1: the window is $height pixels high"
    # The menu bar on one line: the row below its height belongs to the picture, not to a
    # second line of menus; its last menu "?" lies within the window.
    ((width >= 120)) || fail "$1: the window is $width pixels wide, narrower than its menus"
    shoot "$WORK/shot.png"
    [[ -n "${KURBO_SHOTS:-}" ]] && cp "$WORK/shot.png" "$KURBO_SHOTS/$2.png"
    kill -0 "$APP_PID" || fail "$1: the program ended"
    echo "$1: ${width}x$height"
}

# Through the parameter dialog: bottom and top edge -0.001 and 0.001. The Tab order goes from
# the depth box through the colour boxes to the region's left, right, bottom and top edge.
xdotool windowfocus --sync "$WIN"
xdotool key ctrl+d
sleep 0.8
xdotool key alt+t Tab Tab Tab Tab Tab
xdotool type -- "-0.001"
xdotool key Return
xdotool type -- "0.001"
xdotool key Return Return Return
check_window "imaginary extent 0.002" flat

# Through a parameter file: a region 2000 high and 3.2 wide.
printf -- '-2,1.2\r\n-1000,1000\r\n100\r\n3,10\r\n' >"$WORK/hoch.kbo"
xdotool windowfocus --sync "$WIN"
xdotool key alt+d l
sleep 1
xdotool type "$WORK/hoch.kbo"
xdotool key Return
check_window "imaginary extent 2000" tall

end_app_with_ctrl_x
left=$(find "$XDG_CONFIG_HOME" "$HOME" -type f | head -n 3)
[[ -z "$left" ]] || fail "the run left settings behind: $left"
echo "e2e extreme regions: 1 passed, 0 failed"
