// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/receive_repair_status.h"
#include "data/services/webrtc/webrtc_settings.h"

#include <QString>

#include <mutex>
#include <set>
#include <vector>

typedef struct _GstElement GstElement;

// Makes the jitter buffers of the peer's video streams ask for lost packets
// again. The engine means to do this for a transceiver that wants NACK, but
// with everything in one BUNDLE it lets the last media section of the remote
// description decide for every stream, and that is the audio, which wants
// none: the video then never asked and every lost packet cost a key frame.
// So the video streams are found by their SSRCs in the remote description.
class JitterBufferRepair {
public:
    // Learns the video SSRCs of a remote description (the SDP text); those
    // of earlier descriptions stay known, so a renegotiation keeps them.
    void expectVideoOf(const QString &sdp);
    // How long the video streams wait for a hole; the engine gives every
    // stream the audio's shorter wait.
    void setVideoLatencyMs(int latencyMs) { m_videoLatencyMs = latencyMs; }
    // For each new jitter buffer, on an engine thread.
    void configure(GstElement *jitterBuffer, unsigned ssrc);
    // After each remote description: the engine sets its choice again on
    // the streams it knows, and this sets ours back.
    void reapply();
    ReceiveRepairStatus status() const;
    void clear();

private:
    int m_videoLatencyMs = WebRtcSettings {}.jitterBufferMs;
    mutable std::mutex m_mutex;
    std::set<unsigned> m_videoSsrcs;
    std::vector<GstElementPtr> m_videoBuffers;
};
