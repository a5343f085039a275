// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/codec_catalog.h"

#include <QString>

#include <memory>
#include <optional>

class CaptureTrack;
typedef struct _GstWebRTCRTPTransceiver GstWebRTCRTPTransceiver;

// A sender on the peer: one send branch (appsrc → leaky queue → encoder →
// payloader → webrtcbin) bound to one transceiver, fed from a local track.
// The branch is built only once the codec is known (from the remote offer,
// or our own preference when we offer), so its caps always match what the
// description says. Removing the track leaves the branch and transceiver in
// place without input; a later track of the same kind reuses them, which
// keeps a renegotiation on the same peer to the same media sections.
class RtpSender {
public:
    RtpSender(QString kind, std::shared_ptr<CaptureTrack> track);
    ~RtpSender();
    RtpSender(const RtpSender &) = delete;
    RtpSender &operator=(const RtpSender &) = delete;

    const QString &kind() const { return m_kind; }
    // None once the track was removed.
    const std::shared_ptr<CaptureTrack> &track() const { return m_track; }
    bool isBuilt() const { return m_branch != nullptr; }
    const std::optional<RtpCodec> &codec() const { return m_codec; }

private:
    friend class PeerConnection;

    QString m_kind;
    std::shared_ptr<CaptureTrack> m_track;
    std::optional<RtpCodec> m_codec;
    GstElementPtr m_appsrc;
    GstElementPtr m_queue;
    GstElementPtr m_branch;
    GstPadPtr m_webrtcPad;
    GstObjectPtr<GstWebRTCRTPTransceiver> m_transceiver;
    bool m_feeding = false;
};
