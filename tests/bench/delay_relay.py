#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A layer-2 relay between two interfaces that holds every frame for a delay
that can change while it runs: the benchmark's stand-in for netem, which this
kernel lacks. Run inside a namespace that holds both interfaces and nothing
else; the kernel there forwards nothing, so every frame passes through here.

    delay_relay.py relay IFACE_A IFACE_B
    delay_relay.py plain IFACE    (in each end's namespace, first)

Standard input takes lines "delay MS" (one way, each direction); each is
answered with "ok MS" on standard output once it applies (to frames that
arrive from then on).
"""
import ctypes
import fcntl
import heapq
import os
import select
import socket
import struct
import sys
import time

ETH_P_ALL = 0x0003
PACKET_OUTGOING = 4
SIOCETHTOOL = 0x8946
ETHTOOL_STXCSUM = 0x17
ETHTOOL_STSO = 0x1F
ETHTOOL_SGSO = 0x24


def plain_frames(name):
    """Turns off what a veth leaves to hardware that is not there (TCP/UDP
    checksums, segmentation): frames copied on from a packet socket must be
    complete, wire-sized ones."""
    for command in (ETHTOOL_STXCSUM, ETHTOOL_STSO, ETHTOOL_SGSO):
        value = ctypes.create_string_buffer(struct.pack('II', command, 0))
        request = struct.pack('16sP', name.encode(), ctypes.addressof(value))
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            fcntl.ioctl(s, SIOCETHTOOL, request)


def open_raw(name):
    s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
    s.bind((name, ETH_P_ALL))
    s.setblocking(False)
    return s


def main():
    if sys.argv[1] == 'plain':
        plain_frames(sys.argv[2])
        return
    a, b = open_raw(sys.argv[2]), open_raw(sys.argv[3])
    peer = {a: b, b: a}
    delay = 0.0
    queue = []  # (due, order, socket to send on, frame)
    order = 0
    stdin = sys.stdin.fileno()
    watched = [a, b, stdin]
    while True:
        timeout = max(0.0, queue[0][0] - time.monotonic()) if queue else None
        ready, _, _ = select.select(watched, [], [], timeout)
        for source in ready:
            if source == stdin:
                line = os.read(stdin, 256).decode()
                if not line:
                    watched.remove(stdin)
                    continue
                for command in line.split('\n'):
                    parts = command.split()
                    if len(parts) == 2 and parts[0] == 'delay':
                        delay = float(parts[1]) / 1000
                        print(f'ok {parts[1]}', flush=True)
                continue
            while True:
                try:
                    frame, address = source.recvfrom(65535)
                except BlockingIOError:
                    break
                # The socket also sees what was sent on its interface.
                if address[2] == PACKET_OUTGOING:
                    continue
                order += 1
                heapq.heappush(queue, (time.monotonic() + delay, order, peer[source], frame))
        now = time.monotonic()
        while queue and queue[0][0] <= now:
            _, _, target, frame = heapq.heappop(queue)
            try:
                target.send(frame)
            except OSError:
                pass  # a frame the interface refuses is lost, as on a real link


if __name__ == '__main__':
    main()
