// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <memory>

typedef struct _GstPad GstPad;

// Holds a sender's media back until the peer's secure transport is up, then
// lets it through starting at a key frame.
//
// The engine blocks media that arrives before DTLS is ready and sends it all
// at once when the handshake ends. The receiver's jitter buffer then takes
// the oldest of those packets as "on time" and holds every fresher frame
// back by as much: measured, the first 15 frames of a stream came out
// together, 480 ms late. Dropping what was encoded before the link existed,
// and asking the encoder for a key frame at once, gives the receiver a stream
// that starts fresh.
//
// Frames are judged where they leave the encoder (key frames are marked
// there) and dropped as RTP packets where they enter the engine, so the
// payloader still sees the first frames and sets the caps the answer needs.
// Encoder, payloader and engine pad run in one streaming thread, one frame
// after the other, so the verdict on a frame reaches its packets.
class SendGate {
public:
    // `linkUp` turns true once the peer's transport is connected (it never
    // turns back). Audio frames all stand alone; video needs `keyFrameFirst`.
    SendGate(std::shared_ptr<const std::atomic_bool> linkUp, bool keyFrameFirst);

    // Puts the gate on a send branch: the encoder's source pad and the
    // engine's sink pad the branch feeds. The pads' probes own the gate.
    static void install(const std::shared_ptr<SendGate> &gate, GstPad *encoderSource, GstPad *engineSink);

    // An encoded frame: decides whether its packets go out, and asks `pad`
    // for a key frame when the link is up and the stream must start at one.
    void judgeFrame(GstPad *pad, bool deltaUnit);
    bool frameAdmitted() const { return m_frameAdmitted.load(std::memory_order_relaxed); }

private:
    std::shared_ptr<const std::atomic_bool> m_linkUp;
    bool m_waitingForKeyFrame;
    bool m_keyFrameAsked = false;
    bool m_open = false;
    std::atomic_bool m_frameAdmitted { false };
};
