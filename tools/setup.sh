#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Only missing packages are installed, so a second run is quick and offline.
#   tools/setup.sh          build, run and test
#   tools/setup.sh --bench  the same, plus what the benchmark driver needs (python3)
#   tools/setup.sh --packaging  the same, plus what building and checking the .deb needs
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libirrlicht-dev libx11-dev libxrandr-dev libxext-dev libxfixes-dev
  libgl-dev libopengl-dev libgl1-mesa-dri
  libopenal-dev libopenal1 libvorbis-dev libogg-dev libpng-dev
  googletest libgtest-dev
  xvfb xdotool x11-utils imagemagick
  xscreensaver xsecurelock x11-xserver-utils procps libxml2-utils
)
case "${1:-}" in
  --bench) packages+=(python3) ;;                     # the benchmark driver
  --packaging) packages+=(dpkg-dev lintian devscripts) ;;   # tools/package.sh checks what it builds
                                                           # (devscripts: hardening-check)
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "setup: installing ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
