// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <optional>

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
    // The first port of [first, first + count) that the agent can listen on
    // now. The agent binds without reusing addresses, so a port that an
    // earlier session's connection still holds in TIME_WAIT (a minute after
    // we closed it) is as taken as a listening one, and is tried the same way.
    static std::optional<quint16> freePort(quint16 first, int count);
};
