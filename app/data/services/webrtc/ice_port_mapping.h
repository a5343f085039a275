// SPDX-License-Identifier: MIT
#pragma once

typedef struct _GstElement GstElement;

// The engine's ICE agent asks the network's router over UPnP to forward a
// public port to each of its candidates, and announces itself by multicast
// to do so. A camera on the LAN needs no port open to the internet and must
// not open one on a user's router; nor should a session send anything the
// local link does not need.
class IcePortMapping {
public:
    // Turns the router requests off for the agent of `webrtc`, before it
    // gathers. False when this engine's agent offers no such switch.
    static bool turnOff(GstElement *webrtc);
};
