// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// How the WebRTC engine is tuned on this machine. Read from the environment
// so tests and benchmarks can run without reaching the outside world.
struct WebRtcSettings {
    // "stun://host:port"; empty disables STUN (KESTROVA_STUN, set but empty).
    QString stunServer;
    // Receiver jitter buffer in milliseconds (KESTROVA_JITTER_MS). Short on
    // purpose: the link is a LAN, and NACK/RTX repairs what is lost.
    int jitterBufferMs = 40;
    // Element that plays received audio (KESTROVA_AUDIO_SINK); empty = the
    // system's default output.
    QString audioSink;

    static WebRtcSettings fromEnvironment();
};
