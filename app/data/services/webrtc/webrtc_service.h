// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/webrtc/media_stream.h"
#include "data/services/webrtc/session_description.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class CameraQualityProfile;
class CameraControlSet;
class PeerListener;

// The WebRTC link of the Wi-Fi transport: one peer connection at a time, the
// offer/answer steps with a short bounded wait for ICE candidates, remote
// candidates, and the camera side's local camera and microphone. It knows
// nothing of sessions: the controller decides when each step runs. The
// peer's events reach its listener on the main thread.
class WebRtcService {
public:
    virtual ~WebRtcService() = default;

    // The next peers carry their media over ICE-TCP through a USB tunnel,
    // on the first loopback port of [first, first + count) that can be
    // bound now, which it answers (the tunnel is made to it). Throws
    // EngineError when none can.
    virtual quint16 routeThroughTunnel(quint16 first, int count) = 0;
    // The next peers carry their media over the network again.
    virtual void routeOverNetwork() = 0;
    // Closes the previous peer first. `listener` hears of the new peer until
    // it is closed or `forgetListener` is called with it.
    virtual QCoro::Task<> createPeer(PeerListener &listener) = 0;
    // `listener` is going away: from now on nothing reaches it, even what
    // the engine had already queued for the main thread. The peer itself
    // runs until `close`.
    virtual void forgetListener(const PeerListener &listener) = 0;
    // Receiver side: receive-only video then audio, offer, bounded ICE wait.
    virtual QCoro::Task<SessionDescription> makeOffer() = 0;
    virtual QCoro::Task<SessionDescription> acceptOffer(QString sdp) = 0;
    virtual QCoro::Task<> acceptAnswer(QString sdp) = 0;
    virtual QCoro::Task<> addCandidate(QString candidate, std::optional<int> lineIndex, std::optional<QString> mid) = 0;

    // Camera side. A device that cannot deliver the profile's size and rate
    // refuses with an EngineError, so the caller can walk down the profiles.
    virtual QCoro::Task<MediaStreamPtr> openCamera(bool audio, const CameraQualityProfile &profile, bool frontCamera)
        = 0;
    virtual QCoro::Task<> addLocalTracks() = 0;
    virtual QCoro::Task<> removeLocalTracks() = 0;
    virtual QCoro::Task<> switchCamera() = 0;
    // The open camera's controls; none when it has none this program can
    // change, or no camera is open.
    virtual std::shared_ptr<CameraControlSet> cameraControls() const = 0;
    virtual QCoro::Task<> setMicrophoneEnabled(bool enabled) = 0;

    // Ends the peer and the local camera; twice is harmless.
    virtual QCoro::Task<> close() = 0;
};
