// SPDX-License-Identifier: MIT
#pragma once

// GStreamer's PipeWire device provider (PipeWire 0.3.65) releases a device
// it reports as removed once too often. Qt Multimedia keeps a device monitor
// for the life of the process, so every PipeWire node that goes away (our
// own Kestrova Microphone and Camera when switched, a sound stream that
// ends) logged GLib criticals, and under load the receiver crashed. With
// the provider set aside, the monitors use the V4L2 and PulseAudio
// providers, which list the same cameras and microphones.
namespace PipeWireDeviceProvider {

// Before anything lists devices; after gst_init.
void setAside();

} // namespace PipeWireDeviceProvider
