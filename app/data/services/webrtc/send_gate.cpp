// SPDX-License-Identifier: MIT
#include "data/services/webrtc/send_gate.h"

#include <gst/video/video-event.h>

namespace {

using GateHolder = std::shared_ptr<SendGate>;

// Holds back a sender's packets until the link is up and, where asked, until a key frame can lead.
// One probe judges each frame as it leaves the encoder; a second, at the engine's pad, passes or
// drops packets by the latest verdict. Both probes share ownership of the gate.
GstBuffer *firstBuffer(GstPadProbeInfo *info)
{
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER)
        return GST_PAD_PROBE_INFO_BUFFER(info);
    GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
    return list && gst_buffer_list_length(list) > 0 ? gst_buffer_list_get(list, 0) : nullptr;
}

GstPadProbeReturn onEncodedFrame(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    if (GstBuffer *frame = firstBuffer(info))
        (*static_cast<GateHolder *>(data))->judgeFrame(GST_BUFFER_FLAG_IS_SET(frame, GST_BUFFER_FLAG_DELTA_UNIT));
    // The frame itself goes on either way; dropping happens at the engine's pad.
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onPackets(GstPad *, GstPadProbeInfo *, gpointer data)
{
    return (*static_cast<GateHolder *>(data))->frameAdmitted() ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

void releaseHolder(gpointer data)
{
    delete static_cast<GateHolder *>(data);
}

constexpr auto kDataProbe = GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);

} // namespace

SendGate::SendGate(bool keyFrameFirst, GstPad *encoderSource)
    : m_encoderSource(GstPadPtr::ref(encoderSource)), m_keyFrameFirst(keyFrameFirst)
{
}

void SendGate::install(const std::shared_ptr<SendGate> &gate, GstPad *engineSink)
{
    gst_pad_add_probe(gate->m_encoderSource.get(), kDataProbe, onEncodedFrame, new GateHolder(gate), releaseHolder);
    gst_pad_add_probe(engineSink, kDataProbe, onPackets, new GateHolder(gate), releaseHolder);
}

void SendGate::openLink()
{
    // Set before asking for the key frame: one arriving earlier would be judged with the link
    // still down and refused, along with the delta frames after it.
    m_linkUp.store(true, std::memory_order_release);
    if (m_keyFrameFirst && m_encoderSource) {
        // Travels upstream from the encoder's own source pad to the encoder,
        // which makes its next frame a key frame.
        gst_pad_send_event(
            m_encoderSource.get(), gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
    }
}

void SendGate::release()
{
    // Breaks a cycle: the gate holds the encoder pad, whose probe holds the gate.
    m_encoderSource.reset();
}

void SendGate::judgeFrame(bool deltaUnit)
{
    // Once open, it stays open. With the link up, video frames delta, delta, key, delta give drop,
    // drop, pass, pass; without the key-frame rule the first frame passes.
    if (!m_open && m_linkUp.load(std::memory_order_acquire) && (!m_keyFrameFirst || !deltaUnit))
        m_open = true;
    m_frameAdmitted.store(m_open, std::memory_order_relaxed);
}
