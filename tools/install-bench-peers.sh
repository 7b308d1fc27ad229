#!/usr/bin/env bash
# Installs the programs that `make bench` compares kurbo-render with, when they are missing.
# They are only started by the bench, never built into kurbo; without them (no network, no
# rights) the bench still runs and says which ones it left out.
set -uo pipefail

missing=()
for p in fractalnow xaos; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing the bench's peers: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq &&
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
    echo "The peers could not be installed; the bench leaves them out."
exit 0
