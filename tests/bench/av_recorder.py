#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The A/V benchmark's recorder: reads PipeWire nodes as an app does and says
when each picture and each stretch of sound reached it, on the wall clock
(the clock the camera stamps with), one JSON line each.

    av_recorder.py [--video NODE]... [--audio NODE]... [--monitor SINK]...

--video: a video source (e.g. kestrova-camera): {"event":"frame","node",
  "at","luma"}, luma the mean brightness (0-255) of the picture's middle.
--audio: an audio source (e.g. kestrova-microphone); --monitor: what a sink
  plays (its monitor). Each buffer: {"event":"audio","node","at","rate",
  "samples","block","peaks"}, peaks the loudest sample (0-32767) of every
  `block` samples, in order; "at" is when the buffer arrived.
Prints {"event":"ready"} once every stream runs; ends on SIGINT or SIGTERM.
Needs GStreamer's Python bindings and its PipeWire plug-in.
"""
import argparse
import json
import os
import signal
import sys
import threading
import time
from array import array

import gi

gi.require_version('Gst', '1.0')
from gi.repository import GLib, Gst  # noqa: E402

# 1 ms at 48 kHz: the onset is read to a millisecond.
BLOCK = 48
LUMA_SIZE = (64, 36)

_print_lock = threading.Lock()


def emit(event):
    line = json.dumps(event, separators=(',', ':'))
    with _print_lock:
        try:
            sys.stdout.write(line + '\n')
            sys.stdout.flush()
        except BrokenPipeError:
            # Whoever read the lines is gone: so is the point of recording.
            os._exit(0)


def wall_ms():
    return time.time() * 1000.0


def stream_properties(kind):
    # How a capturing app's stream introduces itself to the session manager.
    if kind == 'video':
        return Gst.Structure.new_from_string('props,media.type=Video,media.category=Capture,media.role=Camera')
    if kind == 'monitor':
        return Gst.Structure.new_from_string(
            'props,media.type=Audio,media.category=Capture,stream.capture.sink=true')
    return Gst.Structure.new_from_string('props,media.type=Audio,media.category=Capture,media.role=Communication')


def wall_clock():
    # The pipelines run on the wall clock, so a buffer's running time plus
    # the base time is the wall-clock time it arrived.
    clock = Gst.SystemClock.obtain()
    clock.set_property('clock-type', Gst.ClockType.REALTIME)
    return clock


class Reader:
    """One node read through pipewiresrc. The source stamps each buffer as it
    takes it from PipeWire (do-timestamp, in C), so neither this script's
    lock nor any conversion here delays the time it reports."""

    def __init__(self, kind, node, clock):
        self.kind = kind
        self.node = node
        if kind == 'video':
            # Only the brightness is wanted: scaled down first, then grey.
            tail = ('videoscale method=nearest-neighbour ! video/x-raw,width=%d,height=%d '
                    '! videoconvert ! video/x-raw,format=GRAY8' % LUMA_SIZE)
        else:
            tail = 'audio/x-raw,format=S16LE,channels=1,rate=48000'
        self.pipeline = Gst.parse_launch(
            'pipewiresrc name=source do-timestamp=true ! %s ! appsink name=sink sync=false emit-signals=true' % tail)
        self.pipeline.use_clock(clock)
        source = self.pipeline.get_by_name('source')
        source.set_property('target-object', node)
        source.set_property('stream-properties', stream_properties(kind))
        self.pipeline.get_by_name('sink').connect('new-sample', self.on_sample)

    def arrived(self, buffer):
        running = buffer.dts if buffer.dts != Gst.CLOCK_TIME_NONE else buffer.pts
        if running == Gst.CLOCK_TIME_NONE:
            return wall_ms()
        return (running + self.pipeline.get_base_time()) / 1e6

    def on_sample(self, sink):
        sample = sink.emit('pull-sample')
        buffer = sample.get_buffer()
        at = self.arrived(buffer)
        ok, info = buffer.map(Gst.MapFlags.READ)
        if not ok:
            return Gst.FlowReturn.OK
        try:
            data = bytes(info.data)
        finally:
            buffer.unmap(info)
        if self.kind == 'video':
            width, height = LUMA_SIZE
            total = 0
            count = 0
            # The middle half of the picture: the stamp along the top stays out.
            for row in range(height // 4, 3 * height // 4):
                line = data[row * width + width // 4: row * width + 3 * width // 4]
                total += sum(line)
                count += len(line)
            emit({'event': 'frame', 'node': self.node, 'at': round(at, 2), 'luma': round(total / max(1, count), 1)})
        else:
            samples = array('h')
            samples.frombytes(data[: len(data) - len(data) % 2])
            peaks = []
            for start in range(0, len(samples), BLOCK):
                block = samples[start:start + BLOCK]
                peaks.append(max(max(block), -min(block), 0))
            emit({'event': 'audio', 'node': self.node, 'at': round(at, 2), 'rate': 48000,
                  'samples': len(samples), 'block': BLOCK, 'peaks': peaks})
        return Gst.FlowReturn.OK


def main():
    parser = argparse.ArgumentParser(description='Reads PipeWire nodes and times what arrives.')
    parser.add_argument('--video', action='append', default=[])
    parser.add_argument('--audio', action='append', default=[])
    parser.add_argument('--monitor', action='append', default=[])
    args = parser.parse_args()
    clock = wall_clock()
    readers = ([Reader('video', n, clock) for n in args.video] + [Reader('audio', n, clock) for n in args.audio]
               + [Reader('monitor', n, clock) for n in args.monitor])
    if not readers:
        parser.error('nothing to read')

    loop = GLib.MainLoop()
    for sig in (signal.SIGINT, signal.SIGTERM):
        GLib.unix_signal_add(GLib.PRIORITY_HIGH, sig, loop.quit)

    def on_message(_bus, message, reader):
        if message.type == Gst.MessageType.ERROR:
            error, _debug = message.parse_error()
            emit({'event': 'error', 'node': reader.node, 'message': error.message})
            loop.quit()

    for reader in readers:
        bus = reader.pipeline.get_bus()
        bus.add_signal_watch()
        bus.connect('message', on_message, reader)
        if reader.pipeline.set_state(Gst.State.PLAYING) == Gst.StateChangeReturn.FAILURE:
            emit({'event': 'error', 'node': reader.node, 'message': 'could not start'})
            return 1
    emit({'event': 'ready'})
    loop.run()
    for reader in readers:
        reader.pipeline.set_state(Gst.State.NULL)
    return 0


if __name__ == '__main__':
    Gst.init(None)
    sys.exit(main())
