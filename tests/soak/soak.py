#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Endurance run: `kestrova receive` and `kestrova send` in two network
namespaces joined by a veth pair, with the synthetic test camera.

  soak.py KESTROVA --sessions N     back-to-back sessions: pair, go live, see
                                     video, kill the camera, pair again
  soak.py KESTROVA --seconds S      one long session (1080p30 by default)
  soak.py KESTROVA --link-down S    one session whose camera link is down for
                                     S seconds: what each side says, whether
                                     the picture comes back, and a new pairing

Prints, per session or per sample, each process's RSS, open descriptors and
threads, and the longest gap between frames the receiver saw. Needs root.
Nothing leaves the machine: both ends live in namespaces made here, and STUN
is off.
"""
import argparse
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

RECEIVER_NS = "kestrova-soak-a"
CAMERA_NS = "kestrova-soak-b"
RECEIVER_ADDRESS = "192.168.78.1"


def ip(*args, check=True):
    return subprocess.run(["ip", *args], check=check, capture_output=True, text=True)


def make_hosts():
    remove_hosts()
    ip("netns", "add", RECEIVER_NS)
    ip("netns", "add", CAMERA_NS)
    ip("link", "add", "ksoak-a", "type", "veth", "peer", "name", "ksoak-b")
    for ns, veth, name, address in ((RECEIVER_NS, "ksoak-a", "wlan0", RECEIVER_ADDRESS + "/24"),
                                    (CAMERA_NS, "ksoak-b", "eth0", "192.168.78.2/24")):
        ip("link", "set", veth, "netns", ns)
        ip("-n", ns, "link", "set", veth, "name", name)
        ip("-n", ns, "address", "add", address, "dev", name)
        ip("-n", ns, "link", "set", "lo", "up")
        ip("-n", ns, "link", "set", name, "up")
        ip("-n", ns, "route", "add", "default", "dev", name)


def remove_hosts():
    for ns in (RECEIVER_NS, CAMERA_NS):
        ip("netns", "delete", ns, check=False)


class Process:
    """One kestrova process in a namespace, its JSON lines read on a thread."""

    def __init__(self, program, ns, camera, home, args):
        env = dict(os.environ)
        env.update({
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "KESTROVA_STUN": "",
            "KESTROVA_TEST_CAMERA": camera,
            "KESTROVA_TEST_MICROPHONE": "1",
            "KESTROVA_AUDIO_SINK": "fakeaudiosink",
        })
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.events = queue.Queue()
        self.process = subprocess.Popen(["ip", "netns", "exec", ns, program, *args], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            try:
                self.events.put(json.loads(line))
            except ValueError:
                pass

    def wait_for(self, predicate, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                event = self.events.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                break
            if predicate(event):
                return event
        return None

    def usage(self):
        """RSS in MiB, open descriptors and threads, from /proc."""
        pid = self.process.pid
        try:
            with open(f"/proc/{pid}/status") as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
            rss = int(fields["VmRSS"].split()[0]) / 1024
            threads = int(fields["Threads"])
            descriptors = len(os.listdir(f"/proc/{pid}/fd"))
            return rss, descriptors, threads
        except (OSError, KeyError, ValueError):
            return None

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def status_is(message):
    return lambda e: e.get("event") == "status" and e.get("message") == message


def pairing(e):
    return e.get("event") == "pairing"


def video(e):
    return e.get("event") == "video"


def settings(program, ns, home):
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"))
    subprocess.run(["ip", "netns", "exec", ns, program, "settings", "set", "sendVideoEnabled", "true"],
                   env=env, check=True, capture_output=True)


def usage_text(process):
    usage = process.usage()
    return "gone" if usage is None else f"{usage[0]:.1f} MiB, {usage[1]} fds, {usage[2]} threads"


def run_sessions(program, count, camera_mode, quality, homes):
    receiver = Process(program, RECEIVER_NS, camera_mode, homes[0], ["receive", "--json", "--quality", quality])
    failures = 0
    try:
        link = receiver.wait_for(pairing, 30)
        if not link:
            sys.exit("soak: the receiver printed no pairing link")
        link = link["link"]
        for number in range(1, count + 1):
            started = time.monotonic()
            camera = Process(program, CAMERA_NS, camera_mode, homes[1], ["send", link, "--json"])
            live = receiver.wait_for(status_is("Camera is live"), 30)
            frames = receiver.wait_for(lambda e: video(e) and e.get("fps", 0) > 0, 30) if live else None
            up_ms = (time.monotonic() - started) * 1000
            camera_usage = usage_text(camera)
            camera.process.kill()
            camera.process.wait()
            left = receiver.wait_for(status_is("Phone disconnected. Ready to pair again."), 30)
            following = receiver.wait_for(pairing, 30)
            ok = bool(live and frames and left and following)
            failures += 0 if ok else 1
            print(f"session {number:3d}: {'ok  ' if ok else 'FAIL'} live+video in {up_ms:6.0f} ms; "
                  f"receiver {usage_text(receiver)}; camera {camera_usage}", flush=True)
            if not following:
                break
            link = following["link"]
    finally:
        receiver.stop()
    print(f"{count} sessions, {failures} failed")
    return failures == 0


def run_soak(program, seconds, camera_mode, quality, homes, every):
    receiver = Process(program, RECEIVER_NS, camera_mode, homes[0], ["receive", "--json", "--quality", quality])
    camera = None
    try:
        link = receiver.wait_for(pairing, 30)
        if not link:
            sys.exit("soak: the receiver printed no pairing link")
        camera = Process(program, CAMERA_NS, camera_mode, homes[1], ["send", link["link"], "--json"])
        if not receiver.wait_for(status_is("Camera is live"), 30):
            sys.exit("soak: the session never went live")
        began = time.monotonic()
        next_sample = began
        longest = 0
        fps = []
        samples = []
        while time.monotonic() - began < seconds:
            event = receiver.wait_for(video, 2)
            if event:
                longest = max(longest, event.get("longestFreezeMs") or 0)
                fps.append(event.get("fps", 0))
            if receiver.process.poll() is not None or camera.process.poll() is not None:
                print("soak: a process ended early", flush=True)
                return False
            if time.monotonic() >= next_sample:
                elapsed = time.monotonic() - began
                r, c = receiver.usage(), camera.usage()
                samples.append((elapsed, r, c))
                print(f"{elapsed:7.0f} s: receiver {usage_text(receiver)}; camera {usage_text(camera)}; "
                      f"longest freeze so far {longest} ms; fps {min(fps or [0]):.1f}-{max(fps or [0]):.1f}",
                      flush=True)
                next_sample += every
        # RSS slope from the second half of the run, once caches have filled.
        half = [s for s in samples if s[0] >= seconds / 2 and s[1] and s[2]]
        if len(half) >= 2:
            hours = (half[-1][0] - half[0][0]) / 3600
            for name, index in (("receiver", 1), ("camera", 2)):
                slope = (half[-1][index][0] - half[0][index][0]) / hours if hours > 0 else 0
                print(f"{name} RSS slope over the second half: {slope:+.1f} MiB per hour")
        print(f"longest gap between frames: {longest} ms")
        return True
    finally:
        if camera:
            camera.stop()
        receiver.stop()


def statuses_and_pictures(process, until):
    seen = []
    while time.monotonic() < until:
        event = process.wait_for(lambda e: e.get("event") in ("status", "picture"), until - time.monotonic())
        if event is None:
            break
        seen.append(event.get("message") or event.get("state"))
    return seen


def run_link_down(program, seconds, camera_mode, quality, homes):
    receiver = Process(program, RECEIVER_NS, camera_mode, homes[0], ["receive", "--json", "--quality", quality])
    camera = None
    try:
        link = receiver.wait_for(pairing, 30)
        camera = Process(program, CAMERA_NS, camera_mode, homes[1], ["send", link["link"], "--json"])
        if not receiver.wait_for(status_is("Camera is live"), 30):
            sys.exit("soak: the session never went live")
        receiver.wait_for(video, 10)
        ip("-n", CAMERA_NS, "link", "set", "eth0", "down")
        began = time.monotonic()
        during = statuses_and_pictures(receiver, began + seconds)
        ip("-n", CAMERA_NS, "link", "set", "eth0", "up")
        ip("-n", CAMERA_NS, "route", "replace", "default", "dev", "eth0")
        after = statuses_and_pictures(receiver, time.monotonic() + 20)
        camera_said = []
        while not camera.events.empty():
            event = camera.events.get()
            if event.get("event") == "status":
                camera_said.append(event.get("message"))
        print(f"link down {seconds} s; receiver during: {' / '.join(during) or '-'}")
        print(f"receiver in the 20 s after: {' / '.join(after) or '-'}")
        print(f"camera: {' / '.join(camera_said[-4:]) or '-'}")
        frames = receiver.wait_for(lambda e: video(e) and e.get("fps", 0) > 20, 5)
        print(f"video after: {'yes' if frames else 'no'}")
        return True
    finally:
        if camera:
            camera.stop()
        receiver.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kestrova")
    parser.add_argument("--sessions", type=int)
    parser.add_argument("--seconds", type=int)
    parser.add_argument("--link-down", type=int)
    parser.add_argument("--camera", default=None, help="test camera modes, e.g. 1920x1080@30")
    parser.add_argument("--quality", default=None, help="the receiver's quality, e.g. 1080p30")
    parser.add_argument("--every", type=int, default=60, help="seconds between samples of a long run")
    options = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("soak: needs root to create its network namespaces")
    if not options.sessions and not options.seconds and not options.link_down:
        parser.error("say --sessions N, --seconds S or --link-down S")
    make_hosts()
    homes = [tempfile.mkdtemp(prefix="kestrova-soak-") for _ in range(2)]
    try:
        settings(options.kestrova, CAMERA_NS, homes[1])
        ok = True
        if options.sessions:
            ok = run_sessions(options.kestrova, options.sessions, options.camera or "1280x720@30",
                              options.quality or "720p30", homes) and ok
        if options.link_down:
            ok = run_link_down(options.kestrova, options.link_down, options.camera or "1280x720@30",
                               options.quality or "720p30", homes) and ok
        if options.seconds:
            ok = run_soak(options.kestrova, options.seconds, options.camera or "1920x1080@30",
                          options.quality or "1080p30", homes, options.every) and ok
    finally:
        remove_hosts()
        for home in homes:
            shutil.rmtree(home, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
