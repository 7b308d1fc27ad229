#!/usr/bin/env bash
# Builds the Debian package as `make package` does, but into a scratch folder, checks its
# control fields and its files, unpacks it into a scratch root and starts the unpacked viewer
# under Xvfb, ending it with its shortcut as a user would.
#   package.sh BUILD_DIR WITH_RENDER
here=$(dirname "$0")
source "$here/../e2e/lib.sh"
source "$here/lib.sh"

(cd "$WORK" && cpack --config "$1/CPackConfig.cmake" -B "$WORK/pkg") >"$WORK/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$WORK/cpack.log")"
deb="$WORK/pkg/kurbo_2.0_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || fail "no package $deb: $(ls "$WORK/pkg")"

# Lets Xvfb pick a free display itself: its own lock file decides atomically, so this test
# never shares a display with another one started at the same time.
start_private_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" \
        >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        if [[ -s "$WORK/display" ]]; then
            export DISPLAY=":$(cat "$WORK/display")"
            return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
}

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == kurbo ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == 2.0 ]] || fail "Version: $(field Version)"
[[ "$(field Maintainer)" == "kurbo developers" ]] || fail "Maintainer: $(field Maintainer)"
# The Qt libraries come only from dpkg-shlibdeps, so finding them proves that it ran.
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6; do
    [[ "$(field Depends)" =~ (^|, )$library\  ]] || fail "Depends lacks $library: $(field Depends)"
done

dpkg -x "$deb" "$WORK/root"
check_file_list "$WORK/root" usr "$2"
check_installed_tree "$WORK/root/usr"

# The unpacked viewer, stripped and without a search path of its own, shows its first picture.
export LD_LIBRARY_PATH="$WORK/root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH):$WORK/root/usr/lib"
start_private_xvfb
start_app "$WORK/root/usr/bin/kurbo"
for _ in $(seq 50); do
    shoot "$WORK/shot.png"
    picture_top "$WORK/shot.png" "13 0 128" >/dev/null && break
    sleep 0.2
done
picture_top "$WORK/shot.png" "13 0 128" >/dev/null || fail "the unpacked viewer drew no picture"

xdotool windowfocus --sync "$WIN" 2>/dev/null || true
xdotool key ctrl+x
for _ in $(seq 50); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$APP_PID" 2>/dev/null && fail "the unpacked viewer did not end on Ctrl+X"
set +e
wait "$APP_PID"
status=$?
set -e
APP_PID=
[[ $status -eq 0 ]] || fail "the unpacked viewer ended with status $status"
echo "package: passed"
