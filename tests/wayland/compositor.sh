# Headless Wayland compositors with XWayland for tests, and input through what each of them
# takes from a client. Source it from bash:
#   . tests/wayland/compositor.sh
#   wl_start sway|mutter|kwin [WIDTHxHEIGHT]   # 1024x768 by default
#   wl_move 50 0; wl_click; wl_key a; wl_shot out.png [X-WINDOW]
#   wl_stop                                    # also run on exit
# wl_start exports WAYLAND_DISPLAY, DISPLAY, XAUTHORITY and XDG_RUNTIME_DIR for the
# programs under test (and DBUS_SESSION_BUS_ADDRESS of the compositor's private bus for
# Mutter and KWin); it returns once XWayland answers and the input device exists, and
# fails with the compositor's last words otherwise.
#
#   sway 1.7: runs as the user "nobody" when started as root (sway refuses root); keys
#             through wtype, the pointer through a wlr virtual pointer (WL_VIRTUAL_POINTER),
#             screenshots of the output with grim.
#   mutter:   on a private session bus; keys and pointer through Mutter's remote-desktop
#             interface (WL_MUTTER_INPUT); screenshots of an X window.
#   kwin:     on a private session bus, from a copy of kwin_wayland without the file
#             capability of the installed one (which does not start in a container);
#             keys and pointer through XTest (xdotool); screenshots of an X window.
#
# Mutter reads its GSettings from a private key file per run, with the text of
# WL_MUTTER_SETTINGS (key-file groups such as [org/gnome/mutter]) when that is set.
#
# Only processes started here are ended here, by their ids.
set -u

WL_COMPOSITOR=""
WL_WORK=""
wl_pid=""        # the process started for the compositor (sway, or dbus-run-session)
wl_holder=""     # the client whose end makes Mutter or KWin quit
wl_main=""       # Mutter's or KWin's own pid
wl_input_pid=""  # the long-lived input helper
WL_IN=""
WL_OUT=""

wl_fail() { echo "compositor: $*" >&2; return 1; }

# wl_wait_for SECONDS COMMAND... : runs COMMAND every 0.1 s until it succeeds; fails when
# the compositor died or the time ran out.
wl_wait_for() {
    local limit=$1 i; shift
    for ((i = 0; i < limit * 10; i++)); do
        "$@" && return 0
        kill -0 "$wl_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

wl_env_written() { grep -q '^DISPLAY=' "$WL_WORK/env" 2>/dev/null; }
wl_x_answers() { xdpyinfo >/dev/null 2>&1; }

# The holder: a client of the compositor that writes the environment the compositor gave it,
# then waits. Mutter and KWin end with it.
wl_write_holder() {
    cat >"$WL_WORK/holder.sh" <<EOF
#!/bin/sh
echo "\$\$ \$PPID" >"$WL_WORK/pids.tmp" && mv "$WL_WORK/pids.tmp" "$WL_WORK/pids"
env | grep -E '^(DISPLAY|WAYLAND_DISPLAY|XAUTHORITY|DBUS_SESSION_BUS_ADDRESS)=' >"$WL_WORK/env.tmp"
mv "$WL_WORK/env.tmp" "$WL_WORK/env"
exec sleep 100000
EOF
    chmod 755 "$WL_WORK/holder.sh"
}

wl_start_sway() {
    local size=$1 run_as=()
    # sway refuses to run as root; its runtime folder and files belong to whoever runs it.
    # Its XWayland lets in only that user, so the user running the tests is let in too.
    if [ "$(id -u)" = 0 ]; then
        run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
        chown nobody:nogroup "$WL_WORK/run" "$WL_WORK"
    fi
    cat >"$WL_WORK/sway.conf" <<EOF
xwayland force
output HEADLESS-1 mode ${size}
exec sh -c 'xhost +si:localuser:$(id -un) >/dev/null && env | grep -E "^(DISPLAY|WAYLAND_DISPLAY)=" >"$WL_WORK/env.tmp" && mv "$WL_WORK/env.tmp" "$WL_WORK/env"'
EOF
    "${run_as[@]}" env HOME="$WL_WORK/run" XDG_RUNTIME_DIR="$WL_WORK/run" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway -c "$WL_WORK/sway.conf" >"$WL_WORK/compositor.log" 2>&1 &
    wl_pid=$!
}

wl_start_mutter() {
    local size=$1
    wl_write_holder
    mkdir -p "$WL_WORK/config/glib-2.0/settings"
    printf '%s\n' "${WL_MUTTER_SETTINGS:-}" >"$WL_WORK/config/glib-2.0/settings/keyfile"
    GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME="$WL_WORK/config" \
        dbus-run-session -- mutter --wayland --headless --virtual-monitor "$size" \
        --wayland-display "lunmere-wl-$$" -- "$WL_WORK/holder.sh" \
        >"$WL_WORK/compositor.log" 2>&1 &
    wl_pid=$!
}

wl_start_kwin() {
    local size=$1
    wl_write_holder
    # A copy carries no file capability; the installed binary's does not fit a container.
    cp /usr/bin/kwin_wayland "$WL_WORK/kwin_wayland"
    dbus-run-session -- "$WL_WORK/kwin_wayland" --virtual --xwayland --no-lockscreen \
        --socket "lunmere-wl-$$" --width "${size%x*}" --height "${size#*x}" \
        --exit-with-session "$WL_WORK/holder.sh" >"$WL_WORK/compositor.log" 2>&1 &
    wl_pid=$!
}

# Starts the long-lived input helper with its standard input and output on two FIFOs.
wl_start_input_helper() {
    mkfifo "$WL_WORK/input.in" "$WL_WORK/input.out"
    "$@" <"$WL_WORK/input.in" >"$WL_WORK/input.out" 2>>"$WL_WORK/input.err" &
    wl_input_pid=$!
    exec {WL_IN}>"$WL_WORK/input.in"
    exec {WL_OUT}<"$WL_WORK/input.out"
    local reply=""
    read -r -t 20 reply <&"$WL_OUT"
    [ "$reply" = ready ] || wl_fail "input helper $1 did not start: $(cat "$WL_WORK/input.err")"
}

# wl_input LINE : one command to the input helper; fails unless it answers "ok".
wl_input() {
    local reply=""
    echo "$*" >&"$WL_IN" || return 1
    read -r -t 10 reply <&"$WL_OUT"
    [ "$reply" = ok ] || wl_fail "input \"$*\": ${reply:-no answer}"
}

# Adds wl_stop in front of whatever the EXIT trap already does.
wl_stop_on_exit() {
    local current=""
    eval "set -- $(trap -p EXIT)"
    [ $# -ge 3 ] && current=$3
    case "$current" in *wl_stop*) return ;; esac
    trap "wl_stop; $current" EXIT
    # A test ended by a signal (a time-out) still ends its compositor.
    [ -n "$(trap -p TERM)" ] || trap 'exit 143' TERM
    [ -n "$(trap -p INT)" ] || trap 'exit 130' INT
}

wl_start() {
    local kind=$1 size=${2:-1024x768}
    WL_COMPOSITOR=$kind
    WL_WORK=$(mktemp -d "${TMPDIR:-/tmp}/lunmere-wl.XXXXXX") || return 1
    chmod 755 "$WL_WORK"
    mkdir -m 700 "$WL_WORK/run"
    wl_stop_on_exit
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS
    export XDG_RUNTIME_DIR=$WL_WORK/run
    case "$kind" in
    sway) wl_start_sway "$size" ;;
    mutter) wl_start_mutter "$size" ;;
    kwin) wl_start_kwin "$size" ;;
    *) wl_fail "unknown compositor $kind"; return 1 ;;
    esac
    if ! wl_wait_for 60 wl_env_written; then
        tail -n 30 "$WL_WORK/compositor.log" >&2
        wl_fail "$kind did not start"
        return 1
    fi
    set -a
    . "$WL_WORK/env"
    set +a
    [ -s "$WL_WORK/pids" ] && read -r wl_holder wl_main <"$WL_WORK/pids"
    if ! wl_wait_for 60 wl_x_answers; then
        tail -n 30 "$WL_WORK/compositor.log" >&2
        wl_fail "XWayland of $kind does not answer on $DISPLAY"
        return 1
    fi
    case "$kind" in
    sway) wl_start_input_helper "${WL_VIRTUAL_POINTER:?path of the virtual pointer client}" ;;
    mutter)
        wl_start_input_helper "${WL_MUTTER_INPUT:?path of the Mutter input client}" || return 1
        # Mutter makes the session's keyboard on its first key, and that key's press never
        # reaches X clients: a Shift now, so that every key a test sends arrives whole.
        wl_input key Shift_L
        ;;
    esac
}

# The compositor's own process (sway, Mutter or KWin), e.g. to stop it for a while.
wl_compositor_pid() { echo "${wl_main:-$wl_pid}"; }

# wl_wait_gone PID SECONDS : true once the process has ended
wl_wait_gone() {
    local i
    for ((i = 0; i < $2 * 10; i++)); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

wl_stop() {
    [ -n "$WL_WORK" ] || return 0
    if [ -n "$wl_input_pid" ]; then
        [ -n "$WL_IN" ] && exec {WL_IN}>&-
        [ -n "$WL_OUT" ] && exec {WL_OUT}<&-
        kill "$wl_input_pid" 2>/dev/null
        wait "$wl_input_pid" 2>/dev/null
    fi
    if [ -n "$wl_pid" ]; then
        # Mutter and KWin quit when their holder ends; sway ends on SIGTERM.
        if [ -n "$wl_holder" ]; then kill "$wl_holder" 2>/dev/null
        else kill "$wl_pid" 2>/dev/null; fi
        if ! wl_wait_gone "$wl_pid" 15; then
            [ -n "$wl_main" ] && kill "$wl_main" 2>/dev/null
            wl_wait_gone "$wl_pid" 5 || kill -KILL "$wl_pid" ${wl_main:+"$wl_main"} 2>/dev/null
        fi
        wait "$wl_pid" 2>/dev/null
    fi
    rm -rf "$WL_WORK"
    WL_WORK="" wl_pid="" wl_holder="" wl_main="" wl_input_pid="" WL_IN="" WL_OUT=""
}

# ---- input --------------------------------------------------------------------------

# wl_key KEYSYM-NAME : press and release of a key, e.g. wl_key a
wl_key() {
    case "$WL_COMPOSITOR" in
    # wtype makes a new keyboard on each run; a press sent at once goes to XWayland before
    # it has taken that keyboard in, and only the release arrives: wtype waits a little first.
    sway) wtype -s 500 -k "$1" ;;
    mutter) wl_input key "$1" ;;
    kwin) xdotool key "$1" ;;
    esac
}

# wl_click [left|right|middle]
wl_click() {
    local name=${1:-left} code x11
    case "$name" in
    left) code=272 x11=1 ;;
    right) code=273 x11=3 ;;
    middle) code=274 x11=2 ;;
    *) wl_fail "no button $name"; return 1 ;;
    esac
    case "$WL_COMPOSITOR" in
    sway | mutter) wl_input click "$code" ;;
    kwin) xdotool click "$x11" ;;
    esac
}

# wl_move DX DY : relative pointer motion in pixels
wl_move() {
    case "$WL_COMPOSITOR" in
    sway | mutter) wl_input move "$1" "$2" ;;
    kwin) xdotool mousemove_relative -- "$1" "$2" ;;
    esac
}

# wl_shot FILE [X-WINDOW] : the whole output on sway (grim), else the X window (the root
# window by default; under a rootless XWayland only X windows have content)
wl_shot() {
    if [ "$WL_COMPOSITOR" = sway ] && [ $# -lt 2 ]; then
        grim "$1"
    else
        # import asks for a click when the window is gone: never wait for one.
        timeout 20 import -window "${2:-root}" "$1" 2>/dev/null
    fi
}
