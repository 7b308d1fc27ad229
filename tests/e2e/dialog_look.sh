#!/usr/bin/env bash
# The parameter dialog as a user sees it, under a window manager, at 96 dpi and with the
# display scaled by 2 (second argument): every label in one font, each label's text ending
# before the text box beside it, and the captions of the "Für Spezialisten" frame apart from
# its first label. Screenshots of the dialog's client area are read back pixel by pixel.
# The messages quote the labels with German quotation marks, not with shell quotes.
# shellcheck disable=SC1111
source "$(dirname "$0")/lib.sh"
scale=${2:-1}
start_xvfb
start_openbox
[[ "$scale" == 1 ]] || export QT_SCALE_FACTOR=$scale
start_app "$1"
wait_first_picture "$scale"

xdotool windowfocus --sync "$WIN"
xdotool key ctrl+d
DIALOG=
for _ in $(seq 50); do
    DIALOG=$(xdotool search --name '^Kurbomännchen-Parameter$' 2>/dev/null | head -n1 || true)
    [[ -n "$DIALOG" ]] && break
    sleep 0.1
done
[[ -n "$DIALOG" ]] || fail "the parameter dialog did not open"
sleep 0.5
shot=$WORK/dialog.png
"$IMPORT" -window "$DIALOG" "$shot"

# Twips to device pixels: 15 twips are one pixel at 96 dpi.
px() { echo $((scale * (($1 + 7) / 15))); }
size=$(/usr/bin/identify -format '%wx%h' "$shot")
[[ "$size" == "$(px 7470)x$(px 4215)" ]] || fail "the dialog measures $size"

# The darkest grey value within a box of the screenshot (left top width height, in pixels).
darkest() {
    "$CONVERT" "$shot" -crop "$3x$4+$1+$2" +repage -colorspace gray -format '%[fx:int(255*minima)]' info:
}
# The height of the ink within a box: its rows from the first to the last one with text.
ink_height() {
    "$CONVERT" "$shot" -crop "$3x$4+$1+$2" +repage -colorspace gray -threshold 75% -negate \
        -trim -format '%h' info:
}
bg_grey=$("$CONVERT" "$shot" -crop "1x1+$(px 7400)+$(px 4180)" +repage -colorspace gray \
    -format '%[fx:int(255*minima)]' info:)

# Labels of the "Für Spezialisten" frame (at 240, 1320) and the one below the depth box (in
# the frame at 240, 120): absolute left, top, width, height in twips. The boxes of those that
# reach under the text boxes (at 1320) end 15 twips before them.
declare -A labels=(
    ["min (links):"]="360 1800 735 195"
    ["max (rechts):"]="360 2160 945 255"
    ["min (unten):"]="360 2760 945 195"
    ["max (oben):"]="360 3120 945 255"
    ["(je größer, desto bunter, doch auch langsamer)"]="360 840 3615 195"
)
heights=()
for text in "${!labels[@]}"; do
    read -r l t w h <<<"${labels[$text]}"
    ink=$(ink_height "$(px "$l")" "$(px "$t")" "$(px "$w")" "$(px "$h")")
    echo "„$text“: ink $ink pixels high"
    heights+=("$ink")
    # Parentheses reach from the font's ascent to its descent, so every one of these labels
    # shows the same ink height when they share one font.
    [[ "$ink" == "${heights[0]}" ]] ||
        fail "„$text“ is $ink pixels high, another label ${heights[0]}: two fonts"
done
echo "labels with parentheses all $((heights[0])) pixels high"

# Labels that begin with the same word at the same left edge show the same pixels there when
# they share one font, and differ where one of them was narrowed or shrunk to fit.
same_start() {
    read -r l1 t1 _ h1 <<<"${labels[$1]}"
    read -r _ t2 _ _ <<<"${labels[$2]}"
    local a=$WORK/a.png b=$WORK/b.png
    "$CONVERT" "$shot" -crop "$(px 300)x$(px "$h1")+$(px "$l1")+$(px "$t1")" +repage "$a"
    "$CONVERT" "$shot" -crop "$(px 300)x$(px "$h1")+$(px "$l1")+$(px "$t2")" +repage "$b"
    local differing
    differing=$(/usr/bin/compare -metric AE "$a" "$b" null: 2>&1 || true)
    [[ "$differing" == 0 ]] || fail "„$1“ and „$2“ begin in different fonts ($differing pixels differ)"
}
same_start "min (links):" "min (unten):"
same_start "max (rechts):" "max (oben):"

# The text boxes begin at 1320 twips; the two pixels before them (per scale unit) must be
# empty in every row of the label beside them, or its colon touches the box.
for text in "min (links):" "max (rechts):" "min (unten):" "max (oben):"; do
    read -r l t w h <<<"${labels[$text]}"
    gap=$(darkest $(($(px 1320) - 2 * scale)) "$(px "$t")" $((2 * scale)) "$(px "$h")")
    ((gap >= bg_grey - 8)) || fail "„$text“ touches its text box (grey $gap beside it, background $bg_grey)"
done

# Between the frame's caption and the label "Realteil:" (at 360, 1560) at least one row of
# pixels is empty across the label's width.
rows=$("$CONVERT" "$shot" -crop "$(px 735)x$(($(px 1560) + $(px 255) - $(px 1320)))+$(px 360)+$(px 1320)" \
    +repage -colorspace gray -threshold 75% -negate -scale "1x$(($(px 1560) + $(px 255) - $(px 1320)))!" \
    -depth 8 txt:- | awk 'NR > 1 { split($1, xy, ","); print ($3 ~ /#00/ ? 0 : 1) }' | tr -d '\n')
# rows holds 0 (empty) and 1 (ink) for each row from the frame's top down: the caption's ink,
# at least one empty row, then the label's (its underline may come as a group of its own).
[[ "$rows" =~ ^0*1+0+(1+0*)+$ ]] || fail "the caption and „Realteil:“ are not apart: rows $rows"

echo "e2e dialog look at scale $scale: 1 passed, 0 failed"
