#!/usr/bin/env bash
# Validates one of the desktop files in the source tree with the tool the desktops use.
#   metadata.sh desktop|metainfo|manpage SOURCE_DIR
source "$(dirname "$0")/lib.sh"
data=$2/data

case $1 in
desktop)
    # The tool reports hints and still succeeds; an entry in two main categories (Graphics
    # and Education) is such a hint and intended. Warnings and errors fail.
    desktop-file-validate "$data/example.kurbo.Kurbo.desktop" >"$WORK/log" 2>&1 ||
        fail "$(cat "$WORK/log")"
    ! grep -E ': (warning|error):' "$WORK/log" || fail "desktop-file-validate warned"
    ;;
metainfo)
    appstreamcli validate --no-net "$data/example.kurbo.Kurbo.metainfo.xml" >"$WORK/log" 2>&1 ||
        fail "$(cat "$WORK/log")"
    ;;
manpage)
    groff -man -Tutf8 -ww -z "$data/man/kurbo-render.1" 2>"$WORK/log"
    [[ ! -s "$WORK/log" ]] || fail "groff: $(cat "$WORK/log")"
    ;;
*)
    fail "unknown kind $1"
    ;;
esac
echo "$1: valid"
