// SPDX-License-Identifier: MIT
#pragma once

#include <gst/gst.h>
#include <gst/sdp/sdp.h>

#include <optional>

// Transport-wide congestion control: every RTP packet of the connection
// carries a transport-wide sequence number in a header extension, and the
// receiver reports when each arrived (RTCP transport feedback). A libwebrtc
// camera only estimates its link from that feedback; without it its estimate
// starts low and creeps up for many seconds.
//
// In GStreamer 1.22 both halves follow from the codec caps alone: an
// "extmap-N" field naming the extension makes webrtcbin write it into the
// description, the payloader add it to each packet, the funnel number the
// packets and the RTP session send (or read) the feedback.
namespace TransportCc {

inline constexpr const char *kExtensionUri
    = "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";
// The id our offers use; an answer takes the offer's.
inline constexpr int kOfferedExtensionId = 3;

// The extension's id in a media section ("a=extmap:N <uri>"); none if absent.
std::optional<int> extensionIdIn(const GstSDPMedia *media);
// The extension's id in codec caps ("extmap-N"); none if absent.
std::optional<int> extensionIdIn(const GstCaps *caps);
// Names the extension in every structure of `caps` (the feedback itself is
// asked for per codec, "rtcp-fb-transport-cc").
void addTo(GstCaps *caps, int extensionId);

} // namespace TransportCc
