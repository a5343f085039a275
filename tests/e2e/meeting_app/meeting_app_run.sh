#!/bin/sh
# SPDX-License-Identifier: MIT
# Kestrova Camera and Kestrova Microphone as a meeting app in a browser reads
# them, end to end. Builds a private desktop session: a session bus of its own
# (it can start only the portal and its permission store), PipeWire with
# WirePlumber and pipewire-pulse (browsers read microphones through the
# PulseAudio API), and the Camera portal (xdg-desktop-portal), through which
# browsers reach PipeWire cameras, with the camera pre-granted in the portal's
# permission store as a user's "Turn On Camera?" answer would leave it. Then a
# receiver namespace (wlan0) where `kestrova receive` and the browser run, and
# a camera namespace (eth0) for `kestrova send`, joined by a veth pair;
# meeting_app_e2e.mjs drives the rest. Everything it started ends with it,
# also on failure: the session's processes, the namespaces, the folder.
# Needs root; skipped (exit 77, saying why) when a program it needs is missing.
#   meeting_app_run.sh KESTROVA_PROGRAM [node --test options]
#   KESTROVA_MEETING_BROWSERS="chromium firefox" (the default) picks the browsers.
#   KESTROVA_MEETING_SCREENSHOTS=DIR saves each browser's page there.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bench="$here/../../bench"
browsers=${KESTROVA_MEETING_BROWSERS:-chromium firefox}
chromium=${KESTROVA_CHROMIUM:-/usr/bin/chromium}
firefox=${KESTROVA_FIREFOX:-/usr/bin/firefox-esr}
portal=/usr/libexec/xdg-desktop-portal
permission_store=/usr/libexec/xdg-permission-store

skip() {
    echo "meeting_app_run: $*; skipping" >&2
    exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root (network namespaces)"
missing=""
for program in ip node setsid dbus-daemon dbus-send pipewire wireplumber pipewire-pulse pw-cli; do
    command -v "$program" >/dev/null 2>&1 || missing="$missing $program"
done
for program in "$portal" "$permission_store"; do
    [ -x "$program" ] || missing="$missing $program"
done
for browser in $browsers; do
    case $browser in
    chromium) [ -x "$chromium" ] || missing="$missing $chromium" ;;
    firefox) [ -x "$firefox" ] || missing="$missing $firefox" ;;
    *) echo "meeting_app_run: no such browser: $browser" >&2; exit 2 ;;
    esac
done
[ -d "$bench/node_modules/puppeteer-core" ] || missing="$missing tests/bench/node_modules/puppeteer-core"
# The portal offers no Camera interface unless a backend (a .portal file)
# implements its Access dialog: xdg-desktop-portal-gtk here. The backend need
# not run, with the camera granted beforehand.
grep -qs 'org\.freedesktop\.impl\.portal\.Access' /usr/share/xdg-desktop-portal/portals/*.portal \
    || missing="$missing xdg-desktop-portal-gtk"
# All of them come with scripts/install-deps; puppeteer-core with npm ci in tests/bench.
[ -z "$missing" ] || skip "missing$missing (scripts/install-deps; npm ci in tests/bench)"
program=$1
shift

base=$(mktemp -d /tmp/kestrova-meeting-XXXXXX)
run="$base/run"
rx="kmeet-rx-$$"
cam="kmeet-cam-$$"
session_pid=""
cleanup() {
    status=$?
    set +e
    echo "meeting_app_run: ending with status $status; stopping the session" >&2
    case $session_pid in
    '' | *[!0-9]*) ;;
    *)
        # The session's process group: the bus, PipeWire, WirePlumber,
        # pipewire-pulse and what the bus started (the portal, its store).
        # (No "--": dash's kill reads it as 0, this script's own group.)
        kill -TERM "-$session_pid" 2>/dev/null
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            kill -0 "-$session_pid" 2>/dev/null || break
            sleep 0.3
        done
        kill -KILL "-$session_pid" 2>/dev/null
        ;;
    esac
    # Anything still running with a runtime folder in $base (a browser, a
    # receiver or a camera that outlived a killed test), by its id.
    for environ in /proc/[0-9]*/environ; do
        if grep -qz "^XDG_RUNTIME_DIR=$base/" "$environ" 2>/dev/null; then
            pid=${environ#/proc/}
            kill -KILL "${pid%/environ}" 2>/dev/null
        fi
    done
    ip netns del "$rx" 2>/dev/null
    ip netns del "$cam" 2>/dev/null
    rm -rf "$base"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

ip netns add "$rx"
ip netns add "$cam"
ip -n "$rx" link add wlan0 type veth peer name eth0 netns "$cam"
bring_up() { # namespace, device, address
    ip -n "$1" link set lo up
    ip -n "$1" addr add "$3/24" dev "$2"
    ip -n "$1" link set "$2" up
    # Browsers gather no ICE candidates without a default route.
    ip -n "$1" route add default dev "$2"
}
bring_up "$rx" wlan0 10.77.73.1
bring_up "$cam" eth0 10.77.73.2

# The session's folders: runtime (sockets), data (the permission store's
# database), config and state, all inside $base.
mkdir -m 700 "$run"
mkdir "$base/data" "$base/config" "$base/state" "$base/home" "$base/services" "$base/tmp"
# A session bus that starts only the portal and its permission store: not the
# document portal (a FUSE mount), nor anything else installed.
for service in org.freedesktop.portal.Desktop org.freedesktop.impl.portal.PermissionStore; do
    grep -v '^SystemdService=' "/usr/share/dbus-1/services/$service.service" >"$base/services/$service.service"
done
cat >"$base/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$run/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$base/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
export XDG_RUNTIME_DIR="$run" XDG_DATA_HOME="$base/data" XDG_CONFIG_HOME="$base/config" \
    XDG_STATE_HOME="$base/state" HOME="$base/home" DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus" \
    TMPDIR="$base/tmp"
unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PULSE_SERVER DISPLAY WAYLAND_DISPLAY
# A session of its own (setsid), in the receiver's namespace: its id is the
# process group that cleanup ends.
ip netns exec "$rx" setsid sh -c '
    echo $$ >"$1/session.pid"
    dbus-daemon --config-file="$1/bus.conf" --nofork --nopidfile >"$1/bus.log" 2>&1 &
    while [ ! -S "$XDG_RUNTIME_DIR/bus" ]; do sleep 0.1; done
    pipewire >"$1/pipewire.log" 2>&1 &
    while [ ! -S "$XDG_RUNTIME_DIR/pipewire-0" ]; do sleep 0.1; done
    wireplumber >"$1/wireplumber.log" 2>&1 &
    pipewire-pulse >"$1/pipewire-pulse.log" 2>&1 &
    wait' sh "$base" </dev/null &
for _ in $(seq 1 50); do
    [ -s "$base/session.pid" ] && break
    sleep 0.1
done
session_pid=$(cat "$base/session.pid" 2>/dev/null || true)
[ -n "$session_pid" ] || { echo "meeting_app_run: the session did not start" >&2; exit 1; }
# Ready once WirePlumber has set the graph up and pipewire-pulse listens.
ready=""
for _ in $(seq 1 150); do
    if [ -S "$run/pulse/native" ] && pw-cli ls Node 2>/dev/null | grep -q Dummy-Driver; then
        ready=1
        break
    fi
    sleep 0.2
done
if [ -z "$ready" ]; then
    echo "meeting_app_run: the PipeWire session did not come up" >&2
    tail -n 20 "$base"/*.log >&2
    exit 1
fi
# The camera granted to unsandboxed apps (app id ""), as the portal records a
# user's yes to its one-time question.
dbus-send --session --print-reply=literal --dest=org.freedesktop.impl.portal.PermissionStore \
    /org/freedesktop/impl/portal/PermissionStore org.freedesktop.impl.portal.PermissionStore.SetPermission \
    string:devices boolean:true string:camera string: array:string:yes >/dev/null

status=0
KESTROVA_PROGRAM="$program" KESTROVA_CAM_NETNS="$cam" KESTROVA_MEETING_BROWSERS="$browsers" \
    KESTROVA_CHROMIUM="$chromium" KESTROVA_FIREFOX="$firefox" KESTROVA_STUN="" \
    ip netns exec "$rx" node --test --test-concurrency=1 "$@" "$here/meeting_app_e2e.mjs" || status=$?
if [ "$status" != 0 ]; then
    for log in "$base"/*.log; do
        echo "--- $(basename "$log") (last lines)" >&2
        tail -n 15 "$log" >&2
    done
fi
exit $status
