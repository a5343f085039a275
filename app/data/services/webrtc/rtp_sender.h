// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/codec_catalog.h"

#include <QString>

#include <memory>
#include <optional>

class CaptureTrack;
class SendGates;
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
    // The codec last chosen for the branch, also when building it failed.
    const std::optional<RtpCodec> &codec() const { return m_codec; }
    // The media section the built branch's transceiver sends on; none before
    // the engine placed it in a description.
    std::optional<int> mlineIndex() const;

    // Builds the send branch for `codec` in `pipeline`, on a new send pad of
    // `webrtc`, without feeding it yet; its gate joins `gates`. False when the
    // engine has no encoder or pad for it (the track then stays local).
    bool build(GstElement *webrtc, GstElement *pipeline, RtpCodec codec, SendGates &gates);
    // Feeds a built branch from the track, if there is one and it is not fed yet.
    void startFeeding();
    // Whether a fed branch's engine pad has no caps yet: the answer names our
    // send streams by the SSRCs in them.
    bool awaitsSendCaps() const;
    // A new track of this sender's kind takes the place of a removed one; a
    // built branch is retuned to its mode and fed from it.
    void setTrack(std::shared_ptr<CaptureTrack> track);
    // Stops feeding and lets go of the track; the branch stays.
    void removeTrack();
    // Video: the bitrate the track's capture mode gets on a clean link, and
    // the encoder's bitrate for now (the link may carry less).
    int profileBitrateKbps() const;
    void setVideoBitrate(int kbps);
    // Sends the track's frames at this share of their width and height.
    void setVideoScale(double scale);
    // The encoder's next frame is a key frame.
    void requestKeyFrame();
    void stopFeeding();

private:
    QString m_kind;
    std::shared_ptr<CaptureTrack> m_track;
    std::optional<RtpCodec> m_codec;
    GstElementPtr m_appsrc;
    GstElementPtr m_queue;
    GstElementPtr m_branch;
    GstPadPtr m_webrtcPad;
    GstObjectPtr<GstWebRTCRTPTransceiver> m_transceiver;
    bool m_feeding = false;
    double m_videoScale = 1.0;
};
