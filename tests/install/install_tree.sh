#!/usr/bin/env bash
# Installs the build tree as `make install` does (prefix /usr/local) into a scratch root and
# checks that exactly the expected files arrive there and that they fit together.
#   install_tree.sh BUILD_DIR WITH_RENDER
source "$(dirname "$0")/lib.sh"

DESTDIR="$WORK/root" cmake --install "$1" --prefix /usr/local >"$WORK/install.log" 2>&1 ||
    fail "cmake --install: $(cat "$WORK/install.log")"
check_file_list "$WORK/root" usr/local "$2"
check_installed_tree "$WORK/root/usr/local"
echo "install tree: passed"
