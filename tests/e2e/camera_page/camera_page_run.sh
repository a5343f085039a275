#!/bin/sh
# SPDX-License-Identifier: MIT
# The camera page end to end: a receiver namespace (wlan0) and a camera
# namespace (eth0) joined by a veth pair, `kestrova receive` in the first and
# the browsers, driven by camera_page_e2e.mjs, in the second. Removes both
# namespaces afterwards, also on failure. Needs root and Node (exits 77,
# skipped, without them); a missing browser or bench tooling fails the run,
# since scripts/install-deps and scripts/test install them.
#   camera_page_run.sh KESTROVA_PROGRAM [node --test options]
#   KESTROVA_PAGE_BROWSERS="chromium firefox" (the default) picks the browsers.
#   KESTROVA_PAGE_E2E=remembered_page_e2e.mjs runs that file of this folder in
#   place of camera_page_e2e.mjs (the phone the receiver remembers).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bench="$here/../../bench"
browsers=${KESTROVA_PAGE_BROWSERS:-chromium firefox}
suite=${KESTROVA_PAGE_E2E:-camera_page_e2e.mjs}
case $suite in
camera_page_e2e.mjs | remembered_page_e2e.mjs) ;;
*) echo "camera_page_run: no such end-to-end file: $suite" >&2; exit 2 ;;
esac
chromium=${KESTROVA_CHROMIUM:-/usr/bin/chromium}
firefox=${KESTROVA_FIREFOX:-/usr/bin/firefox-esr}
if [ "$(id -u)" != 0 ] || ! command -v ip >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
    echo "camera_page_run: needs root, iproute2 and node; skipping" >&2
    exit 77
fi
missing=""
for browser in $browsers; do
    case $browser in
    chromium) [ -x "$chromium" ] || missing="$missing $chromium" ;;
    firefox) [ -x "$firefox" ] || missing="$missing $firefox" ;;
    *) echo "camera_page_run: no such browser: $browser" >&2; exit 2 ;;
    esac
done
for module in puppeteer-core ws; do
    [ -d "$bench/node_modules/$module" ] || missing="$missing tests/bench/node_modules/$module"
done
command -v gst-launch-1.0 >/dev/null 2>&1 || missing="$missing gst-launch-1.0"
if [ -n "$missing" ]; then
    echo "camera_page_run: missing$missing (scripts/install-deps; npm ci in tests/bench)" >&2
    exit 1
fi
program=$1
shift
rx="kpage-rx-$$"
cam="kpage-cam-$$"
cleanup() {
    ip netns del "$rx" 2>/dev/null || true
    ip netns del "$cam" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
ip netns add "$rx"
ip netns add "$cam"
ip -n "$rx" link add wlan0 type veth peer name eth0 netns "$cam"
bring_up() { # namespace, device, address
    ip -n "$1" link set lo up
    ip -n "$1" addr add "$3/24" dev "$2"
    ip -n "$1" link set "$2" up
    # Chromium gathers no ICE candidates without a default route.
    ip -n "$1" route add default dev "$2"
}
bring_up "$rx" wlan0 10.77.70.1
bring_up "$cam" eth0 10.77.70.2
status=0
KESTROVA_PROGRAM="$program" KESTROVA_RX_NETNS="$rx" KESTROVA_PAGE_BROWSERS="$browsers" \
    KESTROVA_CHROMIUM="$chromium" KESTROVA_FIREFOX="$firefox" KESTROVA_STUN="" \
    ip netns exec "$cam" node --test --test-concurrency=1 "$@" "$here/$suite" || status=$?
exit $status
