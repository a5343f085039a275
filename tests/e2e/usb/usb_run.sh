#!/bin/sh
# SPDX-License-Identifier: MIT
# The camera page over USB, end to end: a computer namespace where `kestrova
# receive --transport usb` runs with the stand-in `adb` of this folder, and a
# phone namespace where usb_e2e.mjs runs the stand-in phone and its browser.
# No link joins the two: the phone reaches the computer only through the
# reversed ports of the stand-in cable (a unix socket in the filesystem). Removes both namespaces afterwards, also on
# failure. Needs root and Node (exits 77, skipped, without them); a missing
# browser or bench tooling fails the run, since scripts/install-deps and
# scripts/test install them.
#   usb_run.sh KESTROVA_PROGRAM [node --test options]
#   KESTROVA_USB_PHONE_NETWORK=wlan (the default) gives the phone a network of
#   its own that cannot reach the computer, as a phone on mobile data or on
#   another Wi-Fi has; =none leaves it nothing but loopback, where a browser
#   gathers no ICE candidate at all unless told to use loopback (a phone
#   with every network off: the page and signalling work, the media cannot).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bench="$here/../../bench"
chromium=${KESTROVA_CHROMIUM:-/usr/bin/chromium}
phone_network=${KESTROVA_USB_PHONE_NETWORK:-wlan}
case $phone_network in
none | wlan) ;;
*) echo "usb_run: KESTROVA_USB_PHONE_NETWORK is none or wlan" >&2; exit 2 ;;
esac
if [ "$(id -u)" != 0 ] || ! command -v ip >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1 \
    || ! command -v setpriv >/dev/null 2>&1; then
    echo "usb_run: needs root, iproute2, setpriv and node; skipping" >&2
    exit 77
fi
missing=""
[ -x "$chromium" ] || missing="$missing $chromium"
[ -d "$bench/node_modules/puppeteer-core" ] || missing="$missing tests/bench/node_modules/puppeteer-core"
if [ -n "$missing" ]; then
    echo "usb_run: missing$missing (scripts/install-deps; npm ci in tests/bench)" >&2
    exit 1
fi
program=$1
shift
computer="kusb-pc-$$"
phone="kusb-phone-$$"
cleanup() {
    ip netns del "$computer" 2>/dev/null || true
    ip netns del "$phone" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
ip netns add "$computer"
ip netns add "$phone"
# The receiver's USB path needs nothing but its loopback.
ip -n "$computer" link set lo up
ip -n "$phone" link set lo up
if [ "$phone_network" = wlan ]; then
    # Both ends stay in the phone's namespace: an address and a link, and
    # nothing on the other side.
    ip -n "$phone" link add wlan0 type veth peer name wlan0-peer
    ip -n "$phone" addr add 10.77.72.2/24 dev wlan0
    ip -n "$phone" link set wlan0 up
    ip -n "$phone" link set wlan0-peer up
fi
status=0
KESTROVA_PROGRAM="$program" KESTROVA_COMPUTER_NETNS="$computer" KESTROVA_CHROMIUM="$chromium" KESTROVA_STUN="" \
    ip netns exec "$phone" node --test --test-concurrency=1 "$@" "$here/usb_e2e.mjs" || status=$?
exit $status
