# Shared steps of the end-to-end tests: a private Xvfb display, the real program started on
# it, and pixels read back from screenshots, as a user would see them.
set -euo pipefail

IMPORT=/usr/bin/import
CONVERT=/usr/bin/convert
WORK=$(mktemp -d)
XVFB_PID=
APP_PID=

cleanup() {
    [[ -n "$APP_PID" ]] && kill -9 "$APP_PID" 2>/dev/null || true
    [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Starts Xvfb on the first free display number and exports DISPLAY.
start_xvfb() {
    local n
    for n in $(seq 90 140); do
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
        XVFB_PID=$!
        for _ in $(seq 50); do
            if xdpyinfo -display ":$n" >/dev/null 2>&1; then
                export DISPLAY=":$n"
                return 0
            fi
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
    done
    fail "no Xvfb display could be started"
}

# Starts the program (path in $1) and waits for its main window; sets APP_PID and WIN.
start_app() {
    env -u QT_QPA_PLATFORM "$1" >"$WORK/app.log" 2>&1 &
    APP_PID=$!
    WIN=
    for _ in $(seq 100); do
        WIN=$(xdotool search --name '^Velmora Rivozere: Kurbomännchengrafik$' 2>/dev/null | head -n1 || true)
        [[ -n "$WIN" ]] && return 0
        kill -0 "$APP_PID" 2>/dev/null || fail "the program ended at start: $(cat "$WORK/app.log")"
        sleep 0.1
    done
    fail "the main window did not appear"
}

# Writes a screenshot of the window to $1 (PNG).
shoot() { "$IMPORT" -window "$WIN" "$1"; }

# Prints "r g b" of pixel ($2, $3) of the PNG $1.
pixel() {
    "$CONVERT" "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}

# The row of the window where the picture begins: the menu bar lies above it. The picture's
# top-left pixel has the colour given in $2 ("r g b").
picture_top() {
    local y
    for y in $(seq 0 80); do
        [[ "$(pixel "$1" 0 "$y")" == "$2" ]] && { echo "$y"; return 0; }
    done
    return 1
}

# CPU time (user + system, in clock ticks) the process $1 has used so far.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
