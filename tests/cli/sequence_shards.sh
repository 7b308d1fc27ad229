#!/usr/bin/env bash
# A zoom sequence split as a user splits it: three shards through GNU parallel give every frame
# the one-process render gives, and a shard killed in the middle goes on with --resume, leaving
# only whole frames in between and redoing none of them.
set -euo pipefail
render=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

view=(--centre -0.743643887037151 0.131825904205330 --width 1e-2 --zoom-to 1e-9 --size 96x54
      --threads 2)
frames=20

fail() { echo "FAIL: $*" >&2; exit 1; }
# The names in a folder, hidden ones included, one a line; further arguments filter them.
entries() { find "$1" -mindepth 1 -maxdepth 1 "${@:2}" -printf '%f\n'; }

mkdir "$dir/one" "$dir/shards"
"$render" "${view[@]}" --frames $frames -o "$dir/one/zoom-%05d.png"

parallel --will-cite -j3 "$render" "${view[@]}" --frames $frames --frame-range {} \
    -o "$dir/shards/zoom-%05d.png" ::: 0:7 7:14 14:20
[[ $(entries "$dir/shards" | wc -l) -eq $frames ]] || fail "the shards left $(entries "$dir/shards")"
for f in "$dir"/one/*.png; do
    cmp -s "$f" "$dir/shards/${f##*/}" || fail "${f##*/} differs between the shards and one run"
done

# A shard of many larger frames, killed with SIGKILL once a few of them are done: enough of
# them that the shard is still at work when the kill comes, however fast the machine.
big=(--centre -0.743643887037151 0.131825904205330 --width 1e-2 --zoom-to 1e-9 --size 480x270
     --threads 2 --frames 400 --frame-range 100:250)
mkdir "$dir/killed"
"$render" "${big[@]}" -o "$dir/killed/zoom-%05d.png" &
shard=$!
for _ in $(seq 600); do
    [[ $(entries "$dir/killed" ! -name '.*' | wc -l) -ge 3 ]] && break
    sleep 0.05
done
kill -KILL $shard
wait $shard 2>/dev/null || true
done_before=$(entries "$dir/killed" ! -name '.*' | wc -l)
[[ $done_before -ge 3 && $done_before -lt 150 ]] || fail "$done_before frames done at the kill"
touch -d '2000-01-01' "$dir"/killed/*.png

mkdir "$dir/whole"
"$render" "${big[@]}" -o "$dir/whole/zoom-%05d.png"
# Only whole frames carry their names after the kill; the temporary files left are those of the
# frames under way, two at a time.
for f in "$dir"/killed/*.png; do
    cmp -s "$f" "$dir/whole/${f##*/}" || fail "${f##*/} was left unfinished by the kill"
done
[[ $(entries "$dir/killed" -name '.*' | wc -l) -le 2 ]] || fail "more than two temporary files"

"$render" "${big[@]}" --resume -o "$dir/killed/zoom-%05d.png"
[[ $(entries "$dir/killed" | wc -l) -eq 150 ]] || fail "$(entries "$dir/killed" | wc -l) files after --resume"
for f in "$dir"/whole/*.png; do
    cmp -s "$f" "$dir/killed/${f##*/}" || fail "${f##*/} differs after --resume"
done
[[ $(find "$dir/killed" -name '*.png' ! -newermt '2000-01-02' | wc -l) -eq $done_before ]] ||
    fail "--resume rendered frames again that were whole"
echo "shards and resume: ok ($done_before of 150 frames done at the kill)"
