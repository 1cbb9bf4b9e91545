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
  # the saver on Wayland compositors, through their XWayland (tests/wayland/)
  sway mutter kwin-wayland xwayland dbus-daemon wtype grim
  libwayland-dev libglib2.0-dev
  # lunmere-idle: Wayland protocol XML for wayland-scanner, GDBus, the X server's idle time
  wayland-protocols plasma-wayland-protocols libxss-dev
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

# The wlroots pointer protocol, which no Debian binary package installs: taken from the
# Debian source package of wlroots through a private apt source list, so that the system's
# own apt configuration stays as it is.
wlr_dir=/var/cache/lunmere-wayland
if [ ! -s "$wlr_dir/wlr-virtual-pointer-unstable-v1.xml" ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/lists/partial" "$work/archives/partial"
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  echo "deb-src http://deb.debian.org/debian $codename main" >"$work/sources.list"
  apt_src=(apt-get -qq -o Dir::Etc::SourceList="$work/sources.list"
           -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists="$work/lists"
           -o Dir::Cache::Archives="$work/archives" -o APT::Sandbox::User=root)
  echo "setup: fetching the wlroots source package for its pointer protocol" >&2
  "${apt_src[@]}" update
  (cd "$work" && "${apt_src[@]}" source --download-only wlroots)
  tar -xJf "$work"/wlroots_*.orig.tar.xz -C "$work" --wildcards --strip-components=2 \
    '*/protocol/wlr-virtual-pointer-unstable-v1.xml'
  $sudo mkdir -p "$wlr_dir"
  $sudo cp "$work/wlr-virtual-pointer-unstable-v1.xml" "$wlr_dir/"
fi
