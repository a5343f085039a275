// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

typedef struct _GstElement GstElement;

// A USB link carries TCP only: ADB makes a port on the phone's loopback lead
// to the same port on ours. The media then has one way in, so the agent
// offers exactly that: a passive ICE-TCP candidate on 127.0.0.1 at the
// tunnelled port, no UDP, and no other address the phone could try (and
// wait on) instead.
class IceTunnelRoute {
public:
    // Sets up the agent of `webrtc` before it gathers. Throws EngineError
    // when this engine's agent cannot be told to.
    static void apply(GstElement *webrtc, quint16 port);
};
