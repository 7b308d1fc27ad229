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
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
export LD_LIBRARY_PATH="$WORK/root/usr/lib/$multiarch:$WORK/root/usr/lib"
start_xvfb
start_app "$WORK/root/usr/bin/kurbo"
wait_first_picture
end_app_with_ctrl_x
echo "package: passed"
