#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, but only those that are
# missing, so that a machine that has them all is not touched (and needs no network).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
    libhwy-dev libbenchmark-dev libpng-dev libmpfr-dev
    clang libclang-rt-14-dev
    xvfb xauth xdotool x11-utils imagemagick python3-pil xclip poppler-utils fonts-dejavu-core
    fonts-liberation desktop-file-utils appstream dpkg-dev groff-base openbox wmctrl
    zlib1g-dev parallel shellcheck
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
