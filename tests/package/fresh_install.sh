#!/usr/bin/env bash
# The package on a fresh, minimal Debian 12: builds it (tools/package.sh, lintian clean of
# errors), installs it with apt-get into a debootstrap "minbase" chroot, runs
# `lunmere /s` from PATH under Xvfb there and checks that it found its data (the moon is
# drawn, and it works in /usr/share/lunmere), checks the hosted mode through the XScreenSaver hack and
# that lunmere-idle starts the saver, then removes and purges the package and checks that nothing of it
# is left.
# Too slow for CI; run it by hand, as root, before a release:
#   bash tests/package/fresh_install.sh
# The base system is cached in /tmp/fresh-debian-base.tar (as ../shared/tools/fresh-debian.sh
# makes it). Log: /tmp/lunmere-fresh-install.log
set -u
cd "$(dirname "$0")/../.."
[ "$(id -u)" = 0 ] || { echo "run as root (debootstrap and chroot)"; exit 2; }
BASE=/tmp/fresh-debian-base.tar
ROOT=/tmp/lunmere-fresh-install-root
LOG=/tmp/lunmere-fresh-install.log
: >"$LOG"

step() { echo "-- $*" | tee -a "$LOG"; }
fail() { echo "FAIL: $*" | tee -a "$LOG"; exit 1; }

step "building the package"
deb=$(bash tools/package.sh 2>>"$LOG" | tail -n 1) || fail "tools/package.sh failed (see $LOG)"
[ -f "$deb" ] || fail "no package built"
step "built $deb; lintian found no errors"
dpkg-deb --info "$deb" >>"$LOG"
dpkg-deb --contents "$deb" >>"$LOG"

if [ ! -f "$BASE" ]; then
  step "making the minimal Debian 12 base (debootstrap)"
  command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null || fail "no debootstrap"
  mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
  [ -n "$mirror" ] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list)
  rm -rf "$BASE.d"
  debootstrap --variant=minbase bookworm "$BASE.d" "$mirror" >>"$LOG" 2>&1 || fail "debootstrap failed"
  tar -C "$BASE.d" -cf "$BASE" . && rm -rf "$BASE.d"
fi

unmount() { for m in dev/shm dev/pts dev proc sys; do umount "$ROOT/$m" 2>/dev/null; done; }
unmount; rm -rf "$ROOT"; mkdir -p "$ROOT"; tar -C "$ROOT" -xf "$BASE"
cp /etc/resolv.conf "$ROOT/etc/" 2>/dev/null
trap unmount EXIT
mount --bind /dev "$ROOT/dev"; mount -t devpts devpts "$ROOT/dev/pts"; mount -t tmpfs tmpfs "$ROOT/dev/shm"
mount -t proc proc "$ROOT/proc"; mount --bind /sys "$ROOT/sys"
cp "$deb" "$ROOT/root/"

in_root() { chroot "$ROOT" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
  DEBIAN_FRONTEND=noninteractive bash -c "$1" >>"$LOG" 2>&1; }

step "installing with apt-get into the fresh system"
in_root 'cd /root && apt-get update -qq && apt-get install -y -qq ./lunmere_*.deb' ||
  fail "apt-get install failed"
in_root 'test "$(command -v lunmere)" = /usr/bin/lunmere' || fail "lunmere is not on PATH"
in_root 'test -f /usr/share/xscreensaver/config/lunmere.xml && test -x /usr/libexec/xscreensaver/lunmere &&
  test -x /usr/libexec/xsecurelock/saver_lunmere && test -f /usr/share/man/man6/lunmere.6.gz &&
  test -f /usr/share/lunmere/models/tree1.x' || fail "installed files missing"
in_root 'test "$(command -v lunmere-idle)" = /usr/bin/lunmere-idle && test -f /usr/share/man/man6/lunmere-idle.6.gz &&
  grep -qx Hidden=true /etc/xdg/autostart/lunmere-idle.desktop' ||
  fail "lunmere-idle, its man page or its (off) autostart entry missing"

step "running lunmere /s from PATH under Xvfb"
in_root 'apt-get install -y -qq --no-install-recommends xvfb x11-utils imagemagick xdotool procps >/dev/null' ||
  fail "could not install the test tools in the chroot"
cat >"$ROOT/root/run.sh" <<'RUN'
set -u
# The chroot shares the machine's abstract X sockets: Xvfb picks a free display itself.
: >/root/display
Xvfb -displayfd 3 -screen 0 1280x720x24 +extension GLX -nolisten tcp -noreset 3>/root/display >/root/xvfb.log 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s /root/display ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 /root/display)
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
cd /
lunmere /s >/root/saver.out 2>/root/saver.err &
saver=$!
for _ in $(seq 600); do xdotool search --name '^Screen Saver$' >/dev/null 2>&1 && break; sleep 0.1; done
# The first start compiles the GL driver's shaders: wait for the moon, up to a minute.
for _ in $(seq 60); do
  sleep 1
  import -window root /root/shot.png
  moon=$(convert /root/shot.png -crop 30x30+623+242 +repage -colorspace Gray -format '%[fx:round(mean*255)]' info:)
  sky=$(convert /root/shot.png -crop 30x30+1000+100 +repage -colorspace Gray -format '%[fx:round(mean*255)]' info:)
  [ $((moon - sky)) -gt 80 ] && break
done
echo "cwd=$(readlink /proc/$saver/cwd)"
kill -TERM $saver; wait $saver; status=$?
echo "status=$status moon=$moon sky=$sky"
# Hosted through the XScreenSaver hack's path: a child of the root window until SIGTERM.
/usr/libexec/xscreensaver/lunmere -root >/root/hosted.out 2>/root/hosted.err &
hosted=$!
for _ in $(seq 600); do xdotool search --name '^Preview$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 3
kill -TERM $hosted; wait $hosted; echo "hosted-status=$?"
# The idle launcher from PATH starts the saver of its installation after 2 idle seconds;
# SIGTERM ends both.
XDG_RUNTIME_DIR=/root lunmere-idle --timeout 2 >/root/idle.out 2>/root/idle.err &
launcher=$!
for _ in $(seq 600); do xdotool search --name '^Screen Saver$' >/dev/null 2>&1 && break; sleep 0.1; done
idle_saver=$(pgrep -P $launcher -x lunmere)
kill -TERM $launcher; wait $launcher; echo "idle-status=$? idle-saver=${idle_saver:-none}"
sleep 1
[ -n "$idle_saver" ] && kill -0 "$idle_saver" 2>/dev/null && echo "idle-saver-left"
kill $xvfb
RUN
in_root 'bash /root/run.sh > /root/result.txt' || true
result=$(cat "$ROOT/root/result.txt")
step "result: $result"
read -r status moon sky < <(sed -n 's/status=\([0-9]*\) moon=\([0-9]*\) sky=\([0-9]*\)/\1 \2 \3/p' "$ROOT/root/result.txt")
[ "${status:-x}" = 0 ] || fail "lunmere /s ended with ${status:-nothing}: $(cat "$ROOT/root/saver.err")"
[ $((moon - sky)) -gt 80 ] || fail "no moon: the data directory was not found (moon $moon, sky $sky)"
# It found its data through the link beside it: the saver works in the data directory.
grep -q '^cwd=/usr/share/lunmere$' "$ROOT/root/result.txt" ||
  fail "the saver did not enter /usr/share/lunmere: $(grep '^cwd=' "$ROOT/root/result.txt")"
grep -q 'hosted-status=0' "$ROOT/root/result.txt" || fail "the XScreenSaver hack did not run and end with 0"
grep -qE 'idle-status=0 idle-saver=[0-9]+' "$ROOT/root/result.txt" && ! grep -q idle-saver-left "$ROOT/root/result.txt" ||
  fail "lunmere-idle did not start the saver or end with it: $(cat "$ROOT/root/idle.err")"
cp "$ROOT/root/shot.png" /tmp/lunmere-fresh-install.png

step "removing the package"
in_root 'apt-get remove -y -qq lunmere' || fail "apt-get remove failed"
left=$(cd "$ROOT" && ls -d usr/libexec/lunmere usr/share/lunmere usr/bin/lunmere \
  usr/libexec/xscreensaver/lunmere usr/share/xscreensaver/config/lunmere.xml \
  usr/libexec/xsecurelock/saver_lunmere usr/share/doc/lunmere usr/share/man/man6/lunmere.6.gz \
  usr/bin/lunmere-idle usr/share/man/man6/lunmere-idle.6.gz 2>/dev/null)
[ -z "$left" ] || fail "left after removal: $left"
# The autostart entry is a configuration file: it stays after remove and goes with purge.
in_root 'apt-get purge -y -qq lunmere' || fail "apt-get purge failed"
[ ! -e "$ROOT/etc/xdg/autostart/lunmere-idle.desktop" ] || fail "the autostart entry is left after purge"
step "package ok: built, lintian clean of errors, installed, ran from PATH with its data, removed"
