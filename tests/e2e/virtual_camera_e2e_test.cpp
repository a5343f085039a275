// SPDX-License-Identifier: MIT
// Kestrova Camera and Kestrova Microphone as a video app sees them: a real
// PipeWire daemon with its session manager, `kestrova receive` in one
// network namespace publishing them there, `kestrova send` with the stamped
// test camera and its tone in another, and this test reading both through
// PipeWire as an app does. The capture stamp in each frame read back tells
// that the picture is live, and where it sits that it is turned and
// mirrored as set; the microphone's level tells whose sound it carries.
#include "data/platform/frame_stamp.h"
#include "data/platform/gst/gst_ptr.h"
#include "kestrova_process.h"
#include "microphone_reader.h"
#include "support/network_namespace.h"
#include "support/pipewire_session.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTest>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kStartMs = 15000;
constexpr int kFramesMs = 20000;
const QString receiverAddress = QStringLiteral("192.168.79.1");

using Event = KestrovaProcess::Event;

// The stamp read along a line of blocks: `first` is the centre of block 0,
// `step` the distance from one block's centre to the next.
std::optional<qint64> readStampAlong(const quint8 *luma, int stride, QSize size, QPointF first, QPointF step)
{
    qint64 value = 0;
    for (int block = 0; block < FrameStamp::kBlocks; ++block) {
        const QPoint at = (first + step * block).toPoint();
        if (!QRect(QPoint(0, 0), size).contains(at))
            return std::nullopt;
        const bool bit = luma[at.y() * stride + at.x()] > 128;
        if (block < FrameStamp::kMarkerBits) {
            if (bit != (block % 2 == 0))
                return std::nullopt;
        } else {
            value = (value << 1) | (bit ? 1 : 0);
        }
    }
    return value;
}

// An app reading Kestrova Camera through PipeWire: every frame counted, and
// the stamp read where the expected framing puts it.
class CameraConsumer {
public:
    CameraConsumer(QPointF stampFirst, QPointF stampStep) : m_first(stampFirst), m_step(stampStep)
    {
        GError *error = nullptr;
        GstElement *pipeline = gst_parse_launch("pipewiresrc name=source target-object=kestrova-camera"
                                                " ! videoconvert ! video/x-raw,format=I420"
                                                " ! appsink name=sink sync=false max-buffers=1 drop=true",
            &error);
        EXPECT_EQ(error, nullptr) << (error ? error->message : "");
        g_clear_error(&error);
        m_pipeline = sinkObject(pipeline);
        auto source = GstElementPtr::adopt(gst_bin_get_by_name(GST_BIN(pipeline), "source"));
        // How a camera app's stream introduces itself to the session manager.
        GstStructure *properties = gst_structure_new("props", "media.type", G_TYPE_STRING, "Video", "media.category",
            G_TYPE_STRING, "Capture", "media.role", G_TYPE_STRING, "Camera", nullptr);
        g_object_set(source.get(), "stream-properties", properties, nullptr);
        gst_structure_free(properties);
        auto sink = GstElementPtr::adopt(gst_bin_get_by_name(GST_BIN(pipeline), "sink"));
        GstAppSinkCallbacks callbacks {};
        callbacks.new_sample = &CameraConsumer::onSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, this, nullptr);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
    }

    ~CameraConsumer() { gst_element_set_state(m_pipeline.get(), GST_STATE_NULL); }

    // Where the stamp sits from now on, for a picture of another size.
    void setStampPath(QPointF first, QPointF step)
    {
        const std::lock_guard lock(m_mutex);
        m_first = first;
        m_step = step;
    }

    struct Counts {
        int frames = 0;
        int stamped = 0;
        QSize size;
        bool lastStamped = false;
        std::optional<qint64> lastStamp;
        // The last frame's brightness, for pictures without a stamp.
        QImage lastLuma;
    };

    Counts counts() const
    {
        const std::lock_guard lock(m_mutex);
        return m_counts;
    }

    // Capture → consumer latency of the stamped frames after the first `from`.
    std::vector<double> latenciesSince(std::size_t from) const
    {
        const std::lock_guard lock(m_mutex);
        return from < m_latencies.size() ? std::vector<double>(m_latencies.begin() + long(from), m_latencies.end())
                                         : std::vector<double>();
    }

    std::size_t latencyCount() const
    {
        const std::lock_guard lock(m_mutex);
        return m_latencies.size();
    }

private:
    static GstFlowReturn onSample(GstAppSink *sink, gpointer data)
    {
        auto &self = *static_cast<CameraConsumer *>(data);
        auto sample = GstSamplePtr::adopt(gst_app_sink_pull_sample(sink));
        GstVideoInfo info;
        if (!sample || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())))
            return GST_FLOW_OK;
        GstVideoFrame frame;
        if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample.get()), GST_MAP_READ))
            return GST_FLOW_OK;
        const QSize size(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
        QPointF first, step;
        {
            const std::lock_guard lock(self.m_mutex);
            first = self.m_first;
            step = self.m_step;
        }
        const std::optional<qint64> stamp
            = readStampAlong(static_cast<const quint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), size, first, step);
        const qint64 now = FrameStamp::nowMs();
        const QImage luma = QImage(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), size.width(),
            size.height(), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_Grayscale8)
                                .copy();
        gst_video_frame_unmap(&frame);
        const std::lock_guard lock(self.m_mutex);
        self.m_counts.lastLuma = luma;
        ++self.m_counts.frames;
        self.m_counts.size = size;
        self.m_counts.lastStamped = stamp.has_value();
        if (stamp) {
            ++self.m_counts.stamped;
            self.m_counts.lastStamp = stamp;
            self.m_latencies.push_back(double(now - *stamp));
        }
        return GST_FLOW_OK;
    }

    QPointF m_first;
    QPointF m_step;
    GstElementPtr m_pipeline;
    mutable std::mutex m_mutex;
    Counts m_counts;
    std::vector<double> m_latencies;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

class VirtualCameraEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const std::optional<QString> &reason :
            { NetworkNamespacePair::unavailableReason(), PipeWireSession::unavailableReason() }) {
            if (reason)
                GTEST_SKIP() << reason->toStdString();
        }
        m_pipeWire = std::make_unique<PipeWireSession>();
        ASSERT_TRUE(m_pipeWire->waitUntilReady(kStartMs)) << m_pipeWire->log().toStdString();
        // This process is the app that reads the camera.
        qputenv("PIPEWIRE_RUNTIME_DIR", m_pipeWire->runtimeDirectory().toUtf8());
        m_hosts = std::make_unique<NetworkNamespacePair>(
            NetworkNamespacePair::Side { QStringLiteral("wlan0"), receiverAddress + QStringLiteral("/24") },
            NetworkNamespacePair::Side { QStringLiteral("eth0"), QStringLiteral("192.168.79.2/24") });
    }

    void TearDown() override
    {
        if (HasFailure()) {
            for (const auto *process : { m_receiver.get(), m_camera.get() }) {
                if (process)
                    std::fprintf(stderr, "--- %s\n", qPrintable(process->errors()));
            }
        }
        if (m_camera) {
            // Asked to end, a page camera closes its browser too.
            m_camera->terminate();
            m_camera->waitForExit(15000);
        }
        m_camera.reset();
        m_receiver.reset();
        m_hosts.reset();
        m_pipeWire.reset();
        qunsetenv("PIPEWIRE_RUNTIME_DIR");
    }

    bool nodeListed() const { return m_pipeWire->nodes().contains(QStringLiteral("\"kestrova-camera\"")); }

    // Waits until `done` holds, the event loop running meanwhile.
    static bool waitUntil(const std::function<bool()> &done, int timeoutMs) { return QTest::qWaitFor(done, timeoutMs); }

    std::unique_ptr<PipeWireSession> m_pipeWire;
    std::unique_ptr<NetworkNamespacePair> m_hosts;
    std::unique_ptr<KestrovaProcess> m_receiver;
    std::unique_ptr<KestrovaProcess> m_camera;
};

TEST_F(VirtualCameraEndToEndTest, AppsSeeTheLivePictureTurnedAndMirroredAndHearTheCameraThroughACallsChanges)
{
    m_receiver = std::make_unique<KestrovaProcess>(
        QStringLiteral(KESTROVA_PROGRAM), m_hosts->firstName(), QStringLiteral("1280x720@30"));
    m_receiver->setEnvironmentValue(QStringLiteral("XDG_RUNTIME_DIR"), m_pipeWire->runtimeDirectory());
    m_receiver->setEnvironmentValue(QStringLiteral("KESTROVA_LATENCY_SAMPLES"), QStringLiteral("1"));
    // A quarter turn clockwise, mirrored, whole picture, at 720p30. The
    // marker keeps the start-up from dropping the stored orientation.
    for (const QStringList &setting :
        { QStringList { "sourceRotationAware2", "true" }, QStringList { "orientationMode", "landscape" },
            QStringList { "rotation", "90" }, QStringList { "mirrorPreview", "true" },
            QStringList { "cropMode", "fit" }, QStringList { "quality", "720p30" } }) {
        QString output;
        ASSERT_EQ(m_receiver->runToEnd(QStringList { "settings", "set" } + setting, &output), 0)
            << output.toStdString();
    }
    m_receiver->start({ "receive", "--json", "--interface", "wlan0", "--quality", "720p30" });
    const std::string link
        = m_receiver->waitFor([](const Event &e) { return e.value("event", std::string()) == "pairing"; }, kStartMs)
              .value("link", std::string());
    ASSERT_FALSE(link.empty()) << m_receiver->errors().toStdString();
    // Switched on at start-up, as stored: the camera is there before any phone.
    ASSERT_TRUE(waitUntil([&] { return nodeListed(); }, kStartMs)) << m_pipeWire->nodes().toStdString();

    // The camera's 1280×720 turned a quarter is 720×1280, fitted into the
    // 1280×720 frame at 0.5625 between bars; mirrored, the stamp's blocks
    // run down the picture's left edge, 9 pixels each.
    // A taller source (1080p turned) sits smaller in the same frame.
    const auto stampPath = [](int sourceWidth, int sourceHeight) {
        const double scale = 720.0 / sourceWidth;
        const double left = (1280 - sourceHeight * scale) / 2;
        return std::pair(QPointF(left + 8 * scale, 8 * scale), QPointF(0, 16 * scale));
    };
    CameraConsumer consumer(stampPath(1280, 720).first, stampPath(1280, 720).second);
    ASSERT_TRUE(waitUntil([&] { return consumer.counts().frames >= 15; }, kStartMs)) << "no waiting picture";
    EXPECT_EQ(consumer.counts().size, QSize(1280, 720));
    EXPECT_EQ(consumer.counts().stamped, 0);
    // The microphone is there with the camera, and quiet while no camera is.
    MicrophoneReader microphone;
    ASSERT_TRUE(waitUntil([&] { return microphone.seconds() >= 1; }, kStartMs)) << "no sound from the microphone";
    EXPECT_LT(microphone.level(), 0.001) << "sound before any camera";

    // It can also send 1080p30, for the quality change below.
    m_camera = std::make_unique<KestrovaProcess>(
        QStringLiteral(KESTROVA_PROGRAM), m_hosts->secondName(), QStringLiteral("1280x720@30,1920x1080@30"));
    QString output;
    ASSERT_EQ(m_camera->runToEnd({ "settings", "set", "sendVideoEnabled", "true" }, &output), 0);
    m_camera->start({ "send", QString::fromStdString(link), "--json" });
    ASSERT_EQ(m_receiver->waitForStatus(QStringLiteral("Camera is live"), kStartMs).value("message", std::string()),
        "Camera is live");
    ASSERT_TRUE(waitUntil([&] { return consumer.counts().stamped >= 30; }, kFramesMs))
        << "no live picture where the turned, mirrored stamp belongs; frames read: " << consumer.counts().frames;
    // The test camera's tone is a sine at a fifth of full scale.
    EXPECT_TRUE(waitUntil([&] { return microphone.level() > 0.05; }, kFramesMs))
        << "the camera's sound does not reach the microphone; level " << microphone.level();

    // A window of live frames, measured at both ends of the receiver.
    const int seconds = qEnvironmentVariableIntValue("KESTROVA_VIRTUAL_CAMERA_SECONDS");
    const std::size_t from = consumer.latencyCount();
    const CameraConsumer::Counts before = consumer.counts();
    std::vector<double> rendered;
    const std::size_t eventsBefore = m_receiver->events().size();
    QTest::qWait(std::max(3, seconds) * 1000);
    const CameraConsumer::Counts after = consumer.counts();
    const std::vector<double> published = consumer.latenciesSince(from);
    for (std::size_t i = eventsBefore; i < m_receiver->events().size(); ++i) {
        const Event &e = m_receiver->events()[i];
        if (e.value("event", std::string()) == "video" && e.contains("samples"))
            for (const auto &sample : e["samples"])
                rendered.push_back(sample.get<double>());
    }
    EXPECT_EQ(after.size, QSize(1280, 720));
    EXPECT_GT(after.lastStamp.value_or(0), before.lastStamp.value_or(0)) << "the stamps do not move on";
    ASSERT_FALSE(published.empty());
    // Live means seconds, not minutes: a loaded machine may hold a frame
    // back a while, a frozen or replayed picture would be far older.
    EXPECT_LT(percentile(published, 0.5), 2000.0);
    std::printf("[figures] virtual camera at 720p30 over %d s: %zu frames read by the app (%.1f fps), capture -> "
                "consumer p50 %.0f ms, p95 %.0f ms; capture -> renderer p50 %.0f ms, p95 %.0f ms (%zu frames)\n",
        std::max(3, seconds), published.size(), double(after.frames - before.frames) / std::max(3, seconds),
        percentile(published, 0.5), percentile(published, 0.95), percentile(rendered, 0.5), percentile(rendered, 0.95),
        rendered.size());

    // A quality change in the middle of the call: the app keeps the node and
    // its format, and the larger picture is fitted into it.
    m_receiver->write(QStringLiteral("quality 1080p30"));
    ASSERT_EQ(m_receiver
                  ->waitFor(
                      [](const Event &e) {
                          return e.value("event", std::string()) == "video" && e.value("width", 0) == 1920
                              && e.value("frames", 0) > 0;
                      },
                      kFramesMs)
                  .value("width", 0),
        1920)
        << "the camera did not change to 1080p30";
    consumer.setStampPath(stampPath(1920, 1080).first, stampPath(1920, 1080).second);
    const CameraConsumer::Counts atChange = consumer.counts();
    ASSERT_TRUE(waitUntil([&] { return consumer.counts().stamped >= atChange.stamped + 30; }, kFramesMs))
        << "the app lost the camera at the quality change; frames read: " << consumer.counts().frames;
    EXPECT_EQ(consumer.counts().size, QSize(1280, 720));

    // The camera leaves: the app keeps getting frames, now without a stamp.
    m_camera->terminate();
    ASSERT_EQ(m_receiver->waitForStatus(QStringLiteral("Phone disconnected. Ready to pair again."), kStartMs)
                  .value("message", std::string()),
        "Phone disconnected. Ready to pair again.");
    const int framesAtLeave = consumer.counts().frames;
    ASSERT_TRUE(waitUntil(
        [&] {
            const CameraConsumer::Counts now = consumer.counts();
            return now.frames >= framesAtLeave + 30 && !now.lastStamped;
        },
        kFramesMs))
        << "the camera stopped when the phone left";
    EXPECT_TRUE(nodeListed());
    const double heardAtLeave = microphone.seconds();
    EXPECT_TRUE(waitUntil([&] { return microphone.seconds() >= heardAtLeave + 1 && microphone.level() < 0.001; },
        kFramesMs))
        << "the microphone did not go quiet and on when the camera left; level " << microphone.level();

    // Switched off through the channel: the camera goes from the desktop.
    m_receiver->write(QStringLiteral("virtual-camera off"));
    const Event off = m_receiver->waitFor(
        [](const Event &e) { return e.value("event", std::string()) == "virtualCamera"; }, kStartMs);
    EXPECT_EQ(off.value("enabled", true), false) << off.dump();
    EXPECT_FALSE(off.value("message", std::string()).empty()) << "the host's own words on the camera: " << off.dump();
    EXPECT_TRUE(waitUntil([&] { return !nodeListed(); }, kStartMs)) << m_pipeWire->nodes().toStdString();
}

// A phone held upright: the camera page in Chromium (phone_page_camera.mjs)
// sends a tall 720×1280 picture, white along its top, and an app reading
// Kestrova Camera gets it tall and upright, fitted between black bars.
TEST_F(VirtualCameraEndToEndTest, AnUprightPhonesTallPictureReachesAppsUpright)
{
    const QString script
        = QFileInfo(QStringLiteral(KESTROVA_TEST_FIXTURES "/../e2e/window/phone_page_camera.mjs")).canonicalFilePath();
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() || script.isEmpty()
        || !QFileInfo::exists(QStringLiteral(KESTROVA_TEST_FIXTURES "/../bench/node_modules/puppeteer-core")))
        << "needs node and puppeteer-core (npm ci in tests/bench)";
    m_receiver = std::make_unique<KestrovaProcess>(QStringLiteral(KESTROVA_PROGRAM), m_hosts->firstName(), QString());
    m_receiver->setEnvironmentValue(QStringLiteral("XDG_RUNTIME_DIR"), m_pipeWire->runtimeDirectory());
    m_receiver->start({ "receive", "--json", "--interface", "wlan0", "--quality", "720p30" });
    const std::string browserLink
        = m_receiver->waitFor([](const Event &e) { return e.value("event", std::string()) == "pairing"; }, kStartMs)
              .value("browserLink", std::string());
    ASSERT_FALSE(browserLink.empty()) << m_receiver->errors().toStdString();
    ASSERT_TRUE(waitUntil([&] { return nodeListed(); }, kStartMs)) << m_pipeWire->nodes().toStdString();
    // No stamp to read: the page camera draws none.
    CameraConsumer consumer { QPointF(), QPointF() };

    m_camera = std::make_unique<KestrovaProcess>(QStringLiteral("node"), m_hosts->secondName(), QString());
    m_camera->start({ script, QString::fromStdString(browserLink) });
    ASSERT_EQ(m_receiver->waitForStatus(QStringLiteral("Camera is live"), kFramesMs).value("message", std::string()),
        "Camera is live");
    const Event tall = m_receiver->waitFor(
        [](const Event &e) {
            return e.value("event", std::string()) == "video" && e.value("frames", 0) > 0 && e.value("width", 0) == 720
                && e.value("height", 0) == 1280;
        },
        kFramesMs);
    ASSERT_EQ(tall.value("event", std::string()), "video") << "the receiver does not report the tall size it gets";

    // Frames drawn after the tall ones arrived: the whole picture, upright.
    const int from = consumer.counts().frames;
    ASSERT_TRUE(waitUntil([&] { return consumer.counts().frames >= from + 15; }, kFramesMs));
    const CameraConsumer::Counts now = consumer.counts();
    const QImage &luma = now.lastLuma;
    const double width = double(now.size.height()) * 720 / 1280;
    const double left = (now.size.width() - width) / 2;
    const auto at = [&](double x, double y) { return qGray(luma.pixel(int(x), int(y))); };
    const double top = now.size.height() * 0.1;
    const double bottom = now.size.height() * 0.9;
    EXPECT_GT(at(left + width / 2, top), 150) << "the picture's top is not up";
    EXPECT_LT(at(left + width / 2, bottom), 80) << "the picture's bottom is not down";
    EXPECT_GT(at(left + 6, top), 150) << "the picture is not as tall as it came";
    EXPECT_LT(at(left - 6, top), 40) << "no bar beside the tall picture";
    EXPECT_LT(at(now.size.width() - left + 6, top), 40) << "no bar beside the tall picture";
}

} // namespace
