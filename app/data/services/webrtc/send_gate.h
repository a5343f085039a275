// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"

#include <atomic>
#include <memory>

// Holds a sender's media back until the peer's secure transport is up, then
// lets it through starting at a key frame.
//
// The engine blocks media that arrives before DTLS is ready and sends it all
// at once when the handshake ends. The receiver's jitter buffer then takes
// the oldest of those packets as "on time" and holds the fresher ones back by
// as much. Dropping what was encoded before the link existed, and asking the
// encoder for a key frame the moment it is up, gives the receiver a stream
// that starts fresh.
//
// Frames are judged where they leave the encoder (key frames are marked
// there) and dropped as RTP packets where they enter the engine, so the
// payloader still sees the first frames and sets the caps the answer needs.
// Encoder, payloader and engine pad run in one streaming thread, one frame
// after the other, so the verdict on a frame reaches its packets.
class SendGate {
public:
    // Audio frames all stand alone; video needs `keyFrameFirst`.
    SendGate(bool keyFrameFirst, GstPad *encoderSource);

    // Puts the gate's probes on the encoder's source pad and on the engine's
    // sink pad the branch feeds; they share the gate.
    static void install(const std::shared_ptr<SendGate> &gate, GstPad *engineSink);

    // The peer's transport is connected (for good): ask for a key frame.
    void openLink();
    // Lets go of the encoder's pad (the probes on it hold the gate).
    void release();

    // Streaming thread: one encoded frame, then whether its packets go out.
    void judgeFrame(bool deltaUnit);
    bool frameAdmitted() const { return m_frameAdmitted.load(std::memory_order_relaxed); }

private:
    GstPadPtr m_encoderSource;
    const bool m_keyFrameFirst;
    std::atomic_bool m_linkUp { false };
    bool m_open = false;
    std::atomic_bool m_frameAdmitted { false };
};
