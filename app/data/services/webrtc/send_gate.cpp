// SPDX-License-Identifier: MIT
#include "data/services/webrtc/send_gate.h"

#include <gst/gst.h>
#include <gst/video/video-event.h>

namespace {

using GateHolder = std::shared_ptr<SendGate>;

GstBuffer *firstBuffer(GstPadProbeInfo *info)
{
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER)
        return GST_PAD_PROBE_INFO_BUFFER(info);
    GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
    return list && gst_buffer_list_length(list) > 0 ? gst_buffer_list_get(list, 0) : nullptr;
}

GstPadProbeReturn onEncodedFrame(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    if (GstBuffer *frame = firstBuffer(info))
        (*static_cast<GateHolder *>(data))->judgeFrame(pad, GST_BUFFER_FLAG_IS_SET(frame, GST_BUFFER_FLAG_DELTA_UNIT));
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onPackets(GstPad *, GstPadProbeInfo *, gpointer data)
{
    return (*static_cast<GateHolder *>(data))->frameAdmitted() ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

void releaseGate(gpointer data)
{
    delete static_cast<GateHolder *>(data);
}

constexpr auto kDataProbe = GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);

} // namespace

SendGate::SendGate(std::shared_ptr<const std::atomic_bool> linkUp, bool keyFrameFirst)
    : m_linkUp(std::move(linkUp)), m_waitingForKeyFrame(keyFrameFirst)
{
}

void SendGate::install(const std::shared_ptr<SendGate> &gate, GstPad *encoderSource, GstPad *engineSink)
{
    gst_pad_add_probe(encoderSource, kDataProbe, onEncodedFrame, new GateHolder(gate), releaseGate);
    gst_pad_add_probe(engineSink, kDataProbe, onPackets, new GateHolder(gate), releaseGate);
}

void SendGate::judgeFrame(GstPad *pad, bool deltaUnit)
{
    // A branch that starts on a live link (a renegotiation) opens at its
    // first frame, which the encoder makes a key frame anyway.
    if (!m_open && m_linkUp->load(std::memory_order_acquire)) {
        if (!m_waitingForKeyFrame || !deltaUnit) {
            m_open = true;
        } else if (!m_keyFrameAsked) {
            m_keyFrameAsked = true;
            // Travels upstream from the encoder's own source pad to the encoder.
            gst_pad_send_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
        }
    }
    m_frameAdmitted.store(m_open, std::memory_order_relaxed);
}
