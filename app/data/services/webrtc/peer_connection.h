// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"

#include "data/services/webrtc/ice_candidate.h"
#include "data/services/webrtc/media_stream.h"
#include "data/services/webrtc/peer_connection_state.h"
#include "data/services/webrtc/receive_repair_status.h"
#include "data/services/webrtc/send_rate_status.h"
#include "data/services/webrtc/session_description.h"
#include "data/services/webrtc/webrtc_settings.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CaptureTrack;
class EngineDescription;
class RtpSender;
class SendRateAdapter;
struct PeerConnectionShared;

typedef struct _GstElement GstElement;

// One webrtcbin in its own pipeline: unified plan, BUNDLE, receive branches
// built as remote media arrives, send branches fed from local tracks. Engine
// events come in on GStreamer threads; they are copied and handed to the
// callbacks on the main thread, and never after `close`.
class PeerConnection {
public:
    struct Callbacks {
        std::function<void(const IceCandidate &)> candidate;
        std::function<void(const MediaStreamPtr &)> remoteTrack;
        std::function<void(PeerConnectionState)> state;
    };

    PeerConnection(const WebRtcSettings &settings, Callbacks callbacks);
    ~PeerConnection();
    PeerConnection(const PeerConnection &) = delete;
    PeerConnection &operator=(const PeerConnection &) = delete;

    // Releases every element, pad, thread and socket of the connection.
    void close();
    bool isClosed() const { return m_closed; }

    // Kinds ("video", "audio") of the transceivers' receivers, in order.
    std::vector<QString> transceiverKinds() const;
    void addReceiveTransceiver(const QString &kind);

    QCoro::Task<SessionDescription> createOffer();
    QCoro::Task<SessionDescription> createAnswer();
    QCoro::Task<> setLocalDescription(SessionDescription description);
    QCoro::Task<> setRemoteDescription(SessionDescription description);
    void addIceCandidate(const QString &candidate, std::optional<int> lineIndex, const std::optional<QString> &mid);

    std::optional<SessionDescription> localDescription() const;
    bool iceGatheringComplete() const;

    const std::vector<std::shared_ptr<RtpSender>> &senders() const { return m_senders; }
    std::shared_ptr<RtpSender> addTrack(const std::shared_ptr<CaptureTrack> &track);
    void removeTrack(const std::shared_ptr<RtpSender> &sender);

    // How the senders' rate follows the receiver's feedback (camera side).
    SendRateStatus sendRateStatus() const;
    // How lost video packets of the peer are repaired (receiver side).
    ReceiveRepairStatus receiveRepairStatus() const;

private:
    void logReceiveRepair() const;
    void ensureOpen() const;
    void restoreProfileLevelIds(EngineDescription &answer) const;
    QCoro::Task<> waitForSendCaps();
    QCoro::Task<GstStructurePtr> emitWithPromise(const char *what, const char *signal, void *argument);
    void buildPendingSenders(const std::optional<QString> &remoteOfferSdp);
    void startFeeding();
    void adaptSendRate();

    std::shared_ptr<PeerConnectionShared> m_shared;
    std::vector<std::shared_ptr<RtpSender>> m_senders;
    std::unique_ptr<SendRateAdapter> m_rateAdapter;
    bool m_closed = false;
};
