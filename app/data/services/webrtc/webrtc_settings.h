// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// How the WebRTC engine is tuned on this machine. Read from the environment
// so tests and benchmarks can run without reaching the outside world.
struct WebRtcSettings {
    // "stun://host:port"; empty disables STUN (KESTROVA_STUN, set but empty).
    QString stunServer;
    // How long the receiver's video jitter buffer waits for a hole in the
    // stream, in milliseconds (KESTROVA_JITTER_MS). Packets in order pass at
    // once, so this costs nothing on a clean link; on a lossy one it leaves
    // room for several retransmissions over a LAN before a key frame is
    // needed. A hole is only seen when the packet after it comes, which for
    // a still picture (a packet a frame) can be three frames later: at 20 %
    // loss, 100 ms still gave up a packet a few times in 15 s and each cost
    // a key-frame wait.
    int jitterBufferMs = 200;
    // Audio is played against the clock, so its buffer is its delay; kept
    // short so the sound stays within lip-sync reach of the picture, which is
    // shown as soon as it is decoded. Opus covers its own losses.
    int audioJitterBufferMs = 40;
    // Element that plays received audio (KESTROVA_AUDIO_SINK); empty = the
    // system's default output.
    QString audioSink;
    // Video codecs in order of preference, for what the receiver offers and
    // what a camera offers first (KESTROVA_VIDEO_CODECS, e.g. "VP8,H264").
    QStringList videoCodecs { QStringLiteral("H264"), QStringLiteral("VP8"), QStringLiteral("VP9") };
    // Set by a USB session, never from the environment: the loopback port a
    // USB tunnel leads to, which then carries all the media over ICE-TCP.
    std::optional<quint16> tunnelPort;

    static WebRtcSettings fromEnvironment();
};
