// SPDX-License-Identifier: MIT
#include "microphone_reader.h"

#include <gst/app/gstappsink.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Records through a GStreamer pipeline and keeps a running sample count and the loudness of the
// latest buffer. The constructor starts the pipeline, GStreamer then calls onSample() on its own
// thread for each buffer, and seconds() and level() read the results under the same mutex. kRate
// has to equal the rate in the pipeline's caps, or seconds() drifts from real time.
constexpr int kRate = 48000;

} // namespace

MicrophoneReader::MicrophoneReader()
{
    GError *error = nullptr;
    // A tenth of a second a buffer, mono floats: one level per buffer.
    GstElement *pipeline = gst_parse_launch("pipewiresrc name=source target-object=kestrova-microphone"
                                            " ! audioconvert ! audioresample"
                                            " ! audio/x-raw,format=F32LE,channels=1,rate=48000"
                                            " ! audiobuffersplit output-buffer-duration=1/10"
                                            " ! appsink name=sink sync=false",
        &error);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    m_pipeline = sinkObject(pipeline);
    auto source = GstElementPtr::adopt(gst_bin_get_by_name(GST_BIN(pipeline), "source"));
    // How a meeting app's recording stream introduces itself.
    GstStructure *properties = gst_structure_new("props", "media.type", G_TYPE_STRING, "Audio", "media.category",
        G_TYPE_STRING, "Capture", "media.role", G_TYPE_STRING, "Communication", nullptr);
    g_object_set(source.get(), "stream-properties", properties, nullptr);
    gst_structure_free(properties);
    auto sink = GstElementPtr::adopt(gst_bin_get_by_name(GST_BIN(pipeline), "sink"));
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = &MicrophoneReader::onSample;
    // Set before the pipeline plays, so the first buffer already reaches onSample(). It gets a
    // bare this, which must stay valid until the pipeline stops.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, this, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
}

MicrophoneReader::~MicrophoneReader()
{
    // Stops the streaming thread before the mutex and counters it uses are destroyed.
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
}

double MicrophoneReader::seconds() const
{
    const std::lock_guard lock(m_mutex);
    return double(m_samples) / kRate;
}

double MicrophoneReader::level() const
{
    const std::lock_guard lock(m_mutex);
    return m_level;
}

GstFlowReturn MicrophoneReader::onSample(GstAppSink *sink, gpointer data)
{
    auto &self = *static_cast<MicrophoneReader *>(data);
    auto sample = GstSamplePtr::adopt(gst_app_sink_pull_sample(sink));
    GstMapInfo map;
    // A missing or unreadable buffer is skipped; returning OK keeps the stream running.
    if (!sample || !gst_buffer_map(gst_sample_get_buffer(sample.get()), &map, GST_MAP_READ))
        return GST_FLOW_OK;
    const auto *values = reinterpret_cast<const float *>(map.data);
    const std::size_t count = map.size / sizeof(float);
    // Squares keep opposite signs from cancelling: 0.5 and -0.5 sum to 0.5, and the root of 0.5 /
    // 2 is 0.5.
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(values[i]) * values[i];
    gst_buffer_unmap(gst_sample_get_buffer(sample.get()), &map);
    // Taken only after the loop, so readers don't wait for the sum.
    const std::lock_guard lock(self.m_mutex);
    self.m_samples += (long long)count;
    self.m_level = count ? std::sqrt(sum / double(count)) : 0;
    return GST_FLOW_OK;
}
