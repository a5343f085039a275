// SPDX-License-Identifier: MIT
#include "data/services/webrtc/rtcp_feedback_timing.h"

#include "data/platform/gst/gst_ptr.h"

#include <gst/gst.h>

namespace {

// The RTP session sends feedback (NACK, PLI) early only when its last
// report is older than one report interval less the feedback's deadline, and
// otherwise holds it for the next regular report. With the default share of
// the bandwidth that interval is about 200 ms, so a NACK left after the jitter
// buffer had given its packet up, and every lost packet cost a key frame. A
// fixed share that no link here comes near keeps the interval to a few tens of
// milliseconds, for about 30 kbit/s more reports.
constexpr double kRtcpBytesPerSecond = 100000;

} // namespace

void RtcpFeedbackTiming::sendPromptly(GstElement *webrtc)
{
    auto rtpbin = GstElementPtr::adopt(gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin"));
    if (!rtpbin)
        return;
    GstElement *found = nullptr;
    g_signal_emit_by_name(rtpbin.get(), "get-session", 0u, &found);
    if (auto session = GstElementPtr::adopt(found))
        g_object_set(session.get(), "rtcp-fraction", kRtcpBytesPerSecond, nullptr);
}
