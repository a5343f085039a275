// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"
#include "data/platform/video_mode.h"

#include <gst/sdp/sdp.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A codec as one media section of a description carries it: name ("H264",
// "VP8", "VP9", "OPUS"), payload type and the codec's caps there (rtpmap,
// fmtp and feedback as GStreamer caps fields).
struct RtpCodec {
    QString kind; // "video" or "audio"
    QString name;
    int payloadType = 0;
    GstCapsPtr caps;
    // H.264: the profile-level-id the description names. Our encoder's own
    // (42c0.. for constrained baseline) is rewritten to it on the way out,
    // so what we send matches what we answered.
    QString profileLevelId;
};

// Which codecs this machine can send and receive, and how each is encoded,
// payloaded and decoded. Encoders and decoders are chosen by rank, so a
// hardware element that ranks above the software one is preferred.
namespace CodecCatalog {

// Receiver: what the offer asks for, in order of preference (H.264
// constrained baseline packetization mode 1, VP8, VP9 when decodable; Opus).
GstCapsPtr receiveCaps(const QString &kind, const QStringList &videoPreference);

// Camera: the first codec of an offered media section that we can encode,
// with the offer's payload type and fmtp.
std::optional<RtpCodec> chooseFromOffer(const GstSDPMedia *media);

// Camera offering first (no remote offer to follow): our own preference.
std::optional<RtpCodec> defaultSendCodec(const QString &kind, const QStringList &videoPreference);

// encoder → payloader for the codec, in a bin with "sink" (raw) and "src"
// (RTP) pads; video bitrate follows the mode.
GstElementPtr createEncoder(const RtpCodec &codec, const VideoMode &mode);
// Adapts a running encoder bin to a new capture mode (bitrate, key frame gap).
void retuneEncoder(GstElement *encoderBin, const VideoMode &mode);
// Sets a running video encoder's bitrate, which the link decides.
void setVideoBitrate(GstElement *encoderBin, int kbps);
// Scales what a running video encoder bin takes to this size; 0 × 0 sends
// frames at the size they come.
void setVideoSize(GstElement *encoderBin, int width, int height);
// The encoder element inside a bin made by createEncoder; none if absent.
GstElement *encoderIn(GstElement *encoderBin);

// depayloader → decoder → raw, in a bin; empty when not decodable.
GstElementPtr createDecoder(const QString &encodingName);

int videoBitrateKbps(const VideoMode &mode);

} // namespace CodecCatalog
