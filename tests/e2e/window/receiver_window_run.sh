#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the receiver-window test program as the receiver host: two network
# namespaces joined by a veth pair (the receiver's side named wlan0, the
# camera's eth0, each with lo up and a default route), a virtual X server
# inside the receiver's namespace, and the program under it with the camera's
# namespace in KESTROVA_CAMERA_NAMESPACE. Removes the namespaces afterwards,
# also on failure. Needs root, iproute2 and Xvfb; exits 77 (skipped) without.
set -eu
if [ "$(id -u)" != 0 ] || ! command -v ip >/dev/null 2>&1 || ! command -v xvfb-run >/dev/null 2>&1; then
    echo "receiver_window_run: needs root, iproute2 and xvfb-run; skipping" >&2
    exit 77
fi
receiver="kestrova-window-r$$"
camera="kestrova-window-c$$"
home=$(mktemp -d)
cleanup() {
    ip netns del "$receiver" 2>/dev/null || true
    ip netns del "$camera" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT INT TERM
ip netns add "$receiver"
ip netns add "$camera"
ip link add "kwin-r$$" type veth peer name "kwin-c$$"
ip link set "kwin-r$$" netns "$receiver"
ip link set "kwin-c$$" netns "$camera"
ip -n "$receiver" link set "kwin-r$$" name wlan0
ip -n "$camera" link set "kwin-c$$" name eth0
ip -n "$receiver" addr add 192.168.78.1/24 dev wlan0
ip -n "$camera" addr add 192.168.78.2/24 dev eth0
for pair in "$receiver wlan0" "$camera eth0"; do
    ns=${pair% *}
    dev=${pair#* }
    ip -n "$ns" link set lo up
    ip -n "$ns" link set "$dev" up
    ip -n "$ns" route add default dev "$dev"
done

# The window keeps to its own settings and sockets, plays the camera's sound
# nowhere and asks nobody off this machine for addresses.
status=0
ip netns exec "$receiver" env -u DBUS_SESSION_BUS_ADDRESS \
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" \
    KESTROVA_STUN= KESTROVA_AUDIO_SINK=fakeaudiosink KESTROVA_CAMERA_NAMESPACE="$camera" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$@" || status=$?
exit $status
