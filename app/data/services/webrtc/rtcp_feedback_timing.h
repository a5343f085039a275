// SPDX-License-Identifier: MIT
#pragma once

typedef struct _GstElement GstElement;

// When the RTP session of a peer sends its feedback (NACK, PLI): at once,
// not with its next regular report.
class RtcpFeedbackTiming {
public:
    // On the session of `webrtc`, once its transport exists.
    static void sendPromptly(GstElement *webrtc);
};
