// SPDX-License-Identifier: MIT
#include "virtual_microphone_pipeline.h"

#include "data/platform/frame_stamp.h"

#include <QDebug>

#include <gst/app/gstappsrc.h>

namespace {

constexpr int kBytesPerFrame = 2 * VirtualMicrophonePipeline::kChannels;

} // namespace

QString VirtualMicrophonePipeline::describe()
{
    const QString format = QStringLiteral("audio/x-raw,format=S16LE,layout=interleaved,rate=%1,channels=%2")
                               .arg(kRate)
                               .arg(kChannels);
    // Both inputs hold little and drop the oldest: sound that waits here is
    // sound that arrives late in the call. PipeWire takes sound at the
    // reading app's pace, so the queue before it always holds what it may
    // (one 20 ms piece): more would be a standing delay.
    const QString launch = QStringLiteral(
        "appsrc name=live is-live=true do-timestamp=true format=time block=false max-bytes=38400"
        " leaky-type=downstream ! audioconvert ! audioresample ! %1 ! funnel name=join"
        " ! queue leaky=downstream max-size-buffers=0 max-size-bytes=0 max-size-time=20000000"
        " ! pipewiresink name=pipewire mode=default sync=false"
        " appsrc name=silence is-live=true do-timestamp=true format=time block=false max-bytes=38400"
        " leaky-type=downstream caps=%1 ! join.")
                               .arg(format);
    return launch;
}

VirtualMicrophonePipeline::VirtualMicrophonePipeline() : m_output(describe(), "Kestrova virtual microphone:")
{
    if (!m_output)
        return;
    m_live = m_output.byName("live");
    m_silence = m_output.byName("silence");
    const QByteArray name = nodeName.toUtf8();
    const QByteArray label = description.toUtf8();
    // What makes it a microphone for PipeWire, PulseAudio clients and the
    // browsers; it waits to be linked instead of looking for a speaker.
    GstStructure *properties = gst_structure_new("props", "media.class", G_TYPE_STRING, "Audio/Source", "node.name",
        G_TYPE_STRING, name.constData(), "node.description", G_TYPE_STRING, label.constData(), "node.autoconnect",
        G_TYPE_BOOLEAN, FALSE, nullptr);
    g_object_set(m_output.byName("pipewire").get(), "stream-properties", properties, "client-name",
        label.constData(), nullptr);
    gst_structure_free(properties);
}

VirtualMicrophonePipeline::~VirtualMicrophonePipeline() = default;

bool VirtualMicrophonePipeline::start(QString &error)
{
    return m_output.start(error);
}

void VirtualMicrophonePipeline::stop()
{
    m_output.stop();
}

void VirtualMicrophonePipeline::onDecodedAudio(GstSample *sample)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (!m_live || !caps || !buffer)
        return;
    auto current = GstCapsPtr::adopt(gst_app_src_get_caps(GST_APP_SRC(m_live.get())));
    if (!current || !gst_caps_is_equal(current.get(), caps))
        gst_app_src_set_caps(GST_APP_SRC(m_live.get()), caps);
    // Our own reference with our own times: it is timed as it enters here.
    GstBuffer *piece = gst_buffer_copy(buffer);
    GST_BUFFER_PTS(piece) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(piece) = GST_CLOCK_TIME_NONE;
    gst_app_src_push_buffer(GST_APP_SRC(m_live.get()), piece);
    m_lastLiveMs.store(FrameStamp::nowMs());
}

void VirtualMicrophonePipeline::pushSilence(int ms)
{
    if (!m_silence || ms <= 0)
        return;
    const gsize bytes = gsize(kRate) * ms / 1000 * kBytesPerFrame;
    GstBuffer *silence = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_memset(silence, 0, 0, bytes);
    gst_app_src_push_buffer(GST_APP_SRC(m_silence.get()), silence);
}

bool VirtualMicrophonePipeline::liveWithin(qint64 ms) const
{
    return FrameStamp::nowMs() - m_lastLiveMs.load() <= ms;
}

std::optional<QString> VirtualMicrophonePipeline::takeError()
{
    return m_output.takeError();
}
