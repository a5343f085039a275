// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The two-service WebRTC tests run inside a private network namespace that
// `webrtc_netns_run.sh` creates (veth pair with 10.77.50.1 and 10.77.50.2,
// lo up, a default route over the veth) and removes afterwards, so no packet
// can leave the machine. CTest runs them that way; run directly, they skip.
namespace WebRtcTestNamespace {

// The namespace's name when this process runs inside it, else empty.
QString current();

} // namespace WebRtcTestNamespace
