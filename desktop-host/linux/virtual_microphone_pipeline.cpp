// SPDX-License-Identifier: MIT
#include "virtual_microphone_pipeline.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

QString VirtualMicrophonePipeline::describe()
{
    const QString format = QStringLiteral("audio/x-raw,format=S16LE,layout=interleaved,rate=%1,channels=%2")
                               .arg(PipeWireAudioSource::kRate)
                               .arg(PipeWireAudioSource::kChannels);
    // The input holds little and drops the oldest: sound that waits here is
    // sound that arrives late in the call. No clock: the engine already
    // paced it.
    return QStringLiteral("appsrc name=live is-live=true do-timestamp=true format=time block=false max-bytes=38400"
                          " leaky-type=downstream ! audioconvert ! audioresample ! %1"
                          " ! appsink name=converted sync=false emit-signals=false")
        .arg(format);
}

VirtualMicrophonePipeline::VirtualMicrophonePipeline()
    : m_node(nodeName, description), m_converter(describe(), "Kestrova virtual microphone:")
{
    if (!m_converter)
        return;
    m_live = m_converter.byName("live");
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = onConverted;
    // The pipeline goes before this object does: stop() ends its threads.
    gst_app_sink_set_callbacks(GST_APP_SINK(m_converter.byName("converted").get()), &callbacks, this, nullptr);
}

VirtualMicrophonePipeline::~VirtualMicrophonePipeline()
{
    stop();
}

bool VirtualMicrophonePipeline::start(QString &error)
{
    if (!m_node.start(error))
        return false;
    if (!m_converter.start(error)) {
        m_node.stop();
        return false;
    }
    return true;
}

void VirtualMicrophonePipeline::stop()
{
    m_converter.stop();
    m_node.stop();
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
    // Our own reference with our own times: one camera's stream times
    // follow another's here, and the converter must see one stream.
    GstBuffer *piece = gst_buffer_copy(buffer);
    GST_BUFFER_PTS(piece) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(piece) = GST_CLOCK_TIME_NONE;
    gst_app_src_push_buffer(GST_APP_SRC(m_live.get()), piece);
}

GstFlowReturn VirtualMicrophonePipeline::onConverted(GstAppSink *sink, gpointer self)
{
    auto sample = GstSamplePtr::adopt(gst_app_sink_pull_sample(sink));
    GstBuffer *buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr;
    GstMapInfo map {};
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_FLOW_OK;
    constexpr gsize bytesPerFrame = 2 * PipeWireAudioSource::kChannels;
    static_cast<VirtualMicrophonePipeline *>(self)->m_node.write(
        reinterpret_cast<const int16_t *>(map.data), int(map.size / bytesPerFrame));
    gst_buffer_unmap(buffer, &map);
    return GST_FLOW_OK;
}

std::optional<QString> VirtualMicrophonePipeline::takeError()
{
    if (std::optional<QString> error = m_converter.takeError())
        return error;
    return m_node.takeError();
}
