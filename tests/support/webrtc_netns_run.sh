#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command inside a fresh network namespace holding a veth pair with
# private addresses, lo up and a default route (ICE gathers nothing without
# one), and removes the namespace afterwards, also on failure. Needs root;
# exits 77 (skipped) without it.
set -eu
if [ "$(id -u)" != 0 ] || ! command -v ip >/dev/null 2>&1; then
    echo "webrtc_netns_run: needs root and iproute2; skipping" >&2
    exit 77
fi
ns="kestrova-webrtc-$$"
cleanup() { ip netns del "$ns" 2>/dev/null || true; }
trap cleanup EXIT INT TERM
ip netns add "$ns"
ip -n "$ns" link set lo up
ip -n "$ns" link add kwrtc0 type veth peer name kwrtc1
ip -n "$ns" addr add 10.77.50.1/24 dev kwrtc0
ip -n "$ns" addr add 10.77.50.2/24 dev kwrtc1
ip -n "$ns" link set kwrtc0 up
ip -n "$ns" link set kwrtc1 up
ip -n "$ns" route add default dev kwrtc0
status=0
KESTROVA_WEBRTC_NETNS="$ns" ip netns exec "$ns" "$@" || status=$?
exit $status
