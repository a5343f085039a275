// SPDX-License-Identifier: MIT
#include "data/services/webrtc/capture_track.h"

#include "data/platform/camera_devices.h"
#include "data/platform/gst/video_frame_conversion.h"
#include "data/services/webrtc/media_stream.h"
#include "domain/errors/engine_error.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QUuid>

#include <qcoro/qcorotimer.h>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <atomic>

namespace {
constexpr int kFirstBufferTimeoutMs = 4000;
}

struct CaptureTrack::Outputs {
    struct Output {
        GstElementPtr appsrc;
        GstCapsPtr caps;
    };
    std::mutex mutex;
    std::vector<Output> outputs;
    std::shared_ptr<MediaStream> preview;

    // Streaming thread of the capture pipeline.
    void deliver(GstSample *sample)
    {
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstCaps *caps = gst_sample_get_caps(sample);
        {
            std::lock_guard lock(mutex);
            for (Output &output : outputs) {
                if (caps && (!output.caps || !gst_caps_is_equal(output.caps.get(), caps))) {
                    gst_app_src_set_caps(GST_APP_SRC(output.appsrc.get()), caps);
                    output.caps = GstCapsPtr::ref(caps);
                }
                // Same memory, fresh timing: each send pipeline stamps the
                // buffer with its own clock when it enters.
                GstBuffer *copy = gst_buffer_copy(buffer);
                GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
                GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
                gst_app_src_push_buffer(GST_APP_SRC(output.appsrc.get()), copy);
            }
        }
        if (preview && preview->wantsFrames())
            preview->offerFrame(videoFrameFromSample(sample));
    }
};

struct CaptureTrack::Capture {
    GstElementPtr pipeline;
    GstElementPtr volume;
    std::shared_ptr<Outputs> outputs;
    std::atomic<bool> gotBuffer { false };
    std::atomic<bool> failed { false };
    std::mutex errorMutex;
    QString error;

    ~Capture()
    {
        if (pipeline) {
            gst_element_set_state(pipeline.get(), GST_STATE_NULL);
            auto bus = GstBusPtr::adopt(gst_element_get_bus(pipeline.get()));
            gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
        }
    }

    static GstFlowReturn onSample(GstAppSink *sink, gpointer data)
    {
        auto *capture = static_cast<Capture *>(data);
        auto sample = GstSamplePtr::adopt(gst_app_sink_pull_sample(sink));
        if (!sample)
            return GST_FLOW_OK;
        capture->gotBuffer = true;
        capture->outputs->deliver(sample.get());
        return GST_FLOW_OK;
    }

    // Any thread. Messages are read here and dropped, so the bus never fills.
    static GstBusSyncReply onMessage(GstBus *, GstMessage *message, gpointer data)
    {
        auto *capture = static_cast<Capture *>(data);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            {
                std::lock_guard lock(capture->errorMutex);
                capture->error = QString::fromUtf8(error ? error->message : "unknown error");
            }
            g_clear_error(&error);
            capture->failed = true;
        }
        // A dropping sync handler owns the message.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
};

CaptureTrack::~CaptureTrack()
{
    stop();
}

QCoro::Task<std::unique_ptr<CaptureTrack::Capture>> CaptureTrack::startCapture(
    const CaptureDevice &device, const VideoMode &mode, const std::shared_ptr<Outputs> &outputs, bool enabled)
{
    const bool video = device.kind == QLatin1String("video");
    if (video && !CameraDevices::supports(device, mode)) {
        throw EngineError(QStringLiteral("The camera “%1” cannot capture %2×%3 at %4 fps.")
                              .arg(device.name)
                              .arg(mode.width)
                              .arg(mode.height)
                              .arg(mode.frameRate));
    }
    GstElementPtr source = CameraDevices::createSource(device, mode);
    if (!source)
        throw EngineError(QStringLiteral("The device “%1” could not be opened.").arg(device.name));

    auto capture = std::make_unique<Capture>();
    capture->outputs = outputs;
    capture->pipeline = sinkObject(gst_pipeline_new(nullptr));
    GstBin *bin = GST_BIN(capture->pipeline.get());
    GstElement *sink = gst_element_factory_make("appsink", nullptr);
    gst_bin_add_many(bin, source.get(), sink, nullptr);
    bool linked = false;
    if (video) {
        linked = gst_element_link(source.get(), sink);
    } else {
        // 48 kHz stereo is what Opus wants; the volume element mutes.
        GstElement *volume = gst_element_factory_make("volume", nullptr);
        GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
        auto caps = GstCapsPtr::adopt(gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=2"));
        g_object_set(filter, "caps", caps.get(), nullptr);
        g_object_set(volume, "mute", enabled ? FALSE : TRUE, nullptr);
        gst_bin_add_many(bin, volume, filter, nullptr);
        capture->volume = GstElementPtr::ref(volume);
        linked = gst_element_link_many(source.get(), volume, filter, sink, nullptr);
    }
    if (!linked)
        throw EngineError(QStringLiteral("The device “%1” could not be opened.").arg(device.name));

    // One buffer in hand at most: a late consumer gets the newest frame.
    g_object_set(sink, "sync", FALSE, "max-buffers", 1u, "drop", TRUE, "enable-last-sample", FALSE, nullptr);
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = &Capture::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, capture.get(), nullptr);
    auto bus = GstBusPtr::adopt(gst_element_get_bus(capture->pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), &Capture::onMessage, capture.get(), nullptr);

    if (gst_element_set_state(capture->pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw EngineError(QStringLiteral("The device “%1” could not be started.").arg(device.name));

    QElapsedTimer waited;
    waited.start();
    while (!capture->gotBuffer && !capture->failed && waited.elapsed() < kFirstBufferTimeoutMs) {
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(10));
        co_await pause;
    }
    if (!capture->gotBuffer) {
        QString reason;
        {
            std::lock_guard lock(capture->errorMutex);
            reason = capture->error;
        }
        throw EngineError(
            QStringLiteral("The device “%1” delivered nothing%2")
                .arg(device.name, reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason));
    }
    co_return capture;
}

QCoro::Task<std::shared_ptr<CaptureTrack>> CaptureTrack::open(
    const CaptureDevice &device, const VideoMode &mode, const std::shared_ptr<MediaStream> &preview)
{
    std::shared_ptr<CaptureTrack> track(new CaptureTrack);
    track->m_kind = device.kind;
    track->m_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    track->m_mode = mode;
    track->m_outputs = std::make_shared<Outputs>();
    if (track->m_kind == QLatin1String("video"))
        track->m_outputs->preview = preview;
    std::unique_ptr<Capture> capture = co_await startCapture(device, mode, track->m_outputs, true);
    track->m_capture = std::move(capture);
    track->m_device = device;
    co_return track;
}

void CaptureTrack::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_capture && m_capture->volume)
        g_object_set(m_capture->volume.get(), "mute", enabled ? FALSE : TRUE, nullptr);
}

QCoro::Task<> CaptureTrack::replaceDevice(const CaptureDevice &device)
{
    auto capture = co_await startCapture(device, m_mode, m_outputs, m_enabled);
    std::swap(m_capture, capture);
    m_device = device;
    capture.reset(); // the old device stops only now that the new one runs
}

void CaptureTrack::addOutput(GstElement *appsrc)
{
    std::lock_guard lock(m_outputs->mutex);
    m_outputs->outputs.push_back(Outputs::Output { GstElementPtr::ref(appsrc), {} });
}

void CaptureTrack::removeOutput(GstElement *appsrc)
{
    std::lock_guard lock(m_outputs->mutex);
    std::erase_if(m_outputs->outputs, [&](const Outputs::Output &o) { return o.appsrc.get() == appsrc; });
}

void CaptureTrack::stop()
{
    m_capture.reset();
    if (m_outputs) {
        std::lock_guard lock(m_outputs->mutex);
        m_outputs->outputs.clear();
    }
}
