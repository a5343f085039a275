// SPDX-License-Identifier: MIT
// The receiver's real window end to end: the app hosts a link in its window
// (on a virtual X server, inside the receiver's network namespace), a real
// `kestrova send` with the test camera joins it from the camera's namespace,
// and the test turns, mirrors and frames the live picture through the
// controller, checking on the grabbed window where the camera's capture stamp
// ends up. receiver_window_run.sh makes the two hosts and the X server; with
// KESTROVA_SCREENSHOT_DIR set, the grabs are also written there as the
// README's pictures of the receiver. With KESTROVA_WINDOW_DRAG_SECONDS set, a
// second case streams 1080p60 and prints what dragging the picture costs.
#include "e2e/kestrova_process.h"
#include "ui/ui_fixture.h"

#include "application/receiver_display.h"
#include "data/platform/frame_stamp.h"
#include "data/services/video_renderer.h"
#include "domain/models/link_statuses.h"
#include "presentation/shell/presented_latency_meter.h"
#include "support/wait_for_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>

#include <unistd.h>

namespace {

constexpr int kStartMs = 20000;
constexpr int kFramesMs = 30000;
// The camera's only mode; its frames carry the capture stamp along the top.
const QString cameraMode = QStringLiteral("1280x720@30");
constexpr QSize cameraSize(1280, 720);

// Where a picture of `aspect` (width / height) lies when fitted whole into
// `area`, centred, as the video view draws it.
QRectF fitted(const QRectF &area, double aspect)
{
    if (area.width() / area.height() > aspect) {
        const double width = area.height() * aspect;
        return QRectF(area.x() + (area.width() - width) / 2, area.y(), width, area.height());
    }
    const double height = area.width() / aspect;
    return QRectF(area.x(), area.y() + (area.height() - height) / 2, area.width(), height);
}

// Mean luma of the 3 × 3 pixels around a window point.
int lumaAt(const QImage &image, QPointF point)
{
    const QPoint centre = (point * image.devicePixelRatio()).toPoint();
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx)
            sum += qGray(image.pixel(
                std::clamp(centre.x() + dx, 0, image.width() - 1), std::clamp(centre.y() + dy, 0, image.height() - 1)));
    }
    return sum / 9;
}

double percentileOf(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, std::size_t(p * double(samples.size() - 1) + 0.5))];
}

// CPU seconds (user + system) used so far by this process, and by each of
// its threads grouped under the thread's name.
struct CpuTimes {
    double process = 0;
    std::map<QString, double> threads;

    static double secondsIn(const QByteArray &stat)
    {
        // The fields after the parenthesised name; utime and stime are the
        // 14th and 15th of the whole line.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return 0;
        return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }

    static CpuTimes now()
    {
        CpuTimes times;
        QFile self(QStringLiteral("/proc/self/stat"));
        if (self.open(QIODevice::ReadOnly))
            times.process = secondsIn(self.readAll());
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
            QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
            if (stat.open(QIODevice::ReadOnly) && comm.open(QIODevice::ReadOnly))
                times.threads[QString::fromUtf8(comm.readAll().trimmed())] += secondsIn(stat.readAll());
        }
        return times;
    }
};

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : 0;
}

class ReceiverWindowTest : public UiFixture {
protected:
    void SetUp() override
    {
        m_cameraNamespace = qEnvironmentVariable("KESTROVA_CAMERA_NAMESPACE");
        if (m_cameraNamespace.isEmpty())
            GTEST_SKIP() << "runs through receiver_window_run.sh, which makes the two hosts and the X server";
        m_shots = qEnvironmentVariable("KESTROVA_SCREENSHOT_DIR");
    }

    void TearDown() override
    {
        if (HasFailure() && m_camera)
            std::fprintf(stderr, "--- camera:\n%s\n", qPrintable(m_camera->errors()));
        m_camera.reset();
    }

    VideoRenderer &renderer() const { return *app->session()->remoteRenderer(); }
    PresentedLatencyMeter &meter() const { return *ui->presentedLatency(); }

    // Waits until `count` more stamped frames have reached the screen, so a
    // grab shows the state just set.
    void waitForPresentedFrames(quint64 count)
    {
        const quint64 from = meter().figures().frames;
        EXPECT_TRUE(QTest::qWaitFor([&] { return meter().figures().frames >= from + count; }, kFramesMs))
            << "no stamped frame reached the screen";
        EXPECT_TRUE(QQuickTest::qWaitForPolish(window()));
    }

    QImage grab(const char *file)
    {
        const QImage image = window()->grabWindow();
        EXPECT_FALSE(image.isNull()) << file;
        if (!m_shots.isEmpty() && !image.isNull()) {
            const QString path = QDir(m_shots).filePath(QString::fromLatin1(file));
            EXPECT_TRUE(image.save(path)) << qPrintable(path);
            std::printf("%s (%dx%d)\n", qPrintable(path), image.width(), image.height());
        }
        return image;
    }

    // The stamp's marker blocks (white, black, white, black) where the
    // picture's top edge should run on the screen: from `origin`, the centre
    // of its first block, in steps of one block.
    static void expectStampMarker(const QImage &image, QPointF origin, QPointF step, const char *what)
    {
        for (int block = 0; block < FrameStamp::kMarkerBits; ++block) {
            const QPointF at = origin + step * block;
            const int luma = lumaAt(image, at);
            if (block % 2 == 0)
                EXPECT_GT(luma, 150) << what << ": marker block " << block << " at " << at.x() << "," << at.y();
            else
                EXPECT_LT(luma, 100) << what << ": marker block " << block << " at " << at.x() << "," << at.y();
        }
    }

    QRectF displayArea()
    {
        QQuickItem *display = child(currentScreen(), QStringLiteral("videoDisplay"));
        return display->mapRectToScene(QRectF(0, 0, display->width(), display->height()));
    }

    QString m_cameraNamespace;
    QString m_shots;
    std::unique_ptr<KestrovaProcess> m_camera;
};

TEST_F(ReceiverWindowTest, RealFramesAreTurnedMirroredAndFramedInTheWindow)
{
    startApp(1280, 720);
    QQuickItem *screen = show(QStringLiteral("/receiver/wifi"));
    ASSERT_EQ(screen->objectName(), "ReceiverScreen");
    SessionController &session = *app->session();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.status() == LinkStatuses::receiverScanTheCode; }, kStartMs))
        << qPrintable(session.status().message());
    ASSERT_TRUE(session.pairing().has_value());
    EXPECT_EQ(session.pairing()->host(), QStringLiteral("192.168.78.1")) << "hosted on the namespace's wlan0";

    // Waiting: the QR code the camera will scan. It is the phone browser's
    // code, the camera page's address, with the fingerprint of the
    // certificate the page is served with.
    ASSERT_TRUE(session.cameraPageLink().has_value()) << "the window serves the camera page";
    QQuickItem *code = child(screen, QStringLiteral("pairingQrCode"));
    EXPECT_TRUE(code->isVisible());
    EXPECT_EQ(code->property("text").toString(), session.cameraPageLink()->uriText());
    EXPECT_TRUE(child(screen, QStringLiteral("certificateFingerprint"))->isVisible());
    EXPECT_TRUE(child(screen, QStringLiteral("waitingVisual"))->isVisible());
    grab("receiver-waiting-wide.png");
    // The app's link is one choice away.
    click(child(screen, QStringLiteral("appCodeChoice")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !child(screen, QStringLiteral("certificateFingerprint"))->isVisible(); }, kStartMs));
    EXPECT_EQ(code->property("text").toString(), session.pairing()->uriText());
    click(child(screen, QStringLiteral("browserCodeChoice")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return child(screen, QStringLiteral("certificateFingerprint"))->isVisible(); }, kStartMs));
    EXPECT_TRUE(QQuickTest::qWaitForPolish(window()));
    grab("receiver-browser-code.png");
    resize(420, 900);
    grab("receiver-waiting-narrow.png");
    resize(1280, 720);

    m_camera = std::make_unique<KestrovaProcess>(QStringLiteral(KESTROVA_PROGRAM), m_cameraNamespace, cameraMode);
    QString output;
    ASSERT_EQ(m_camera->runToEnd({ "settings", "set", "sendVideoEnabled", "true" }, &output), 0)
        << output.toStdString();
    m_camera->start({ "send", session.pairing()->uriText(), "--json" });

    // Live: real decoded frames at the camera's size on the stage.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return session.status().phase() == LinkPhase::connected && renderer().statistics().frames >= 30; },
        kFramesMs))
        << "no live video; receiver status: " << qPrintable(session.status().message());
    EXPECT_EQ(renderer().videoSize(), cameraSize);
    EXPECT_TRUE(child(screen, QStringLiteral("stageToolbar"))->isVisible());
    EXPECT_FALSE(child(screen, QStringLiteral("waitingVisual"))->isVisible());
    const double aspect = double(cameraSize.width()) / cameraSize.height();

    // The statistics line reads the real stream, and the window's own figure.
    click(child(screen, QStringLiteral("statisticsButton")));
    // Off the button again, so its tooltip is not in the pictures.
    QTest::mouseMove(window(), QPoint(window()->width() / 2, 20));
    QQuickItem *statistics = child(screen, QStringLiteral("statisticsLine"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return statistics->property("text").toString().contains(QStringLiteral("on screen")); }, 5000))
        << qPrintable(statistics->property("text").toString());
    EXPECT_TRUE(statistics->property("text").toString().startsWith(QStringLiteral("1280×720 · ")));

    // Fit: the whole picture, upright, its top edge running to the right.
    waitForPresentedFrames(5);
    {
        const QRectF picture = fitted(displayArea(), aspect);
        const double block = picture.width() / cameraSize.width() * FrameStamp::kBlockSize;
        expectStampMarker(
            grab("receiver-live-fit.png"), picture.topLeft() + QPointF(block / 2, block / 2), QPointF(block, 0), "fit");
    }

    // Fill, panned to the picture's left end; then free crop over it.
    waitForTask(session.display().setCropMode(CropMode::fill));
    session.display().updateCropPosition(QPointF(-1, 0));
    waitForPresentedFrames(5);
    grab("receiver-live-fill.png");
    waitForTask(session.display().setCropMode(CropMode::free));
    session.display().updateFreeCropRect(QRectF(QPointF(0.12, 0.1), QPointF(0.62, 0.82)));
    waitForPresentedFrames(5);
    EXPECT_NE(findItem(screen, QStringLiteral("freeCropOverlay")), nullptr);
    grab("receiver-live-free-crop.png");

    // A quarter turn clockwise, then mirrored left to right: the picture's
    // top edge now runs down its left side from the top-left corner.
    waitForTask(session.display().setCropMode(CropMode::fit));
    waitForTask(session.display().rotatePreview());
    waitForTask(session.display().setMirrorPreview(true));
    waitForPresentedFrames(5);
    {
        const QRectF picture = fitted(displayArea(), 1.0 / aspect);
        const double block = picture.height() / cameraSize.width() * FrameStamp::kBlockSize;
        expectStampMarker(grab("receiver-live-rotated-mirrored.png"), picture.topLeft() + QPointF(block / 2, block / 2),
            QPointF(0, block), "turned and mirrored");
    }

    // Clean preview: the upright picture alone fills the window.
    for (int turn = 0; turn < 3; ++turn)
        waitForTask(session.display().rotatePreview());
    waitForTask(session.display().setMirrorPreview(false));
    session.display().setCleanPreview(true);
    waitForPresentedFrames(5);
    {
        EXPECT_EQ(displayArea(), QRectF(0, 0, window()->width(), window()->height()));
        const QRectF picture = fitted(displayArea(), aspect);
        const double block = picture.width() / cameraSize.width() * FrameStamp::kBlockSize;
        expectStampMarker(grab("receiver-clean-preview.png"), picture.topLeft() + QPointF(block / 2, block / 2),
            QPointF(block, 0), "clean preview");
    }
    session.display().setCleanPreview(false);

    // Figures for the reader of the log: about ten seconds of video on the
    // stage, timed from capture to the window's swap and, for the same
    // frames, from capture to the renderer.
    meter().reset();
    const quint64 stampedBefore = renderer().statistics().stampedFrames;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return renderer().statistics().stampedFrames >= stampedBefore + 300; }, kFramesMs));
    const PresentedLatencyMeter::Figures presented = meter().figures();
    std::vector<double> rendered = renderer().latenciesSince(stampedBefore);
    ASSERT_TRUE(presented.p50Ms.has_value()) << "no stamped frame reached the screen";
    ASSERT_FALSE(rendered.empty());
    std::sort(rendered.begin(), rendered.end());
    const auto percentile = [&](double p) {
        return rendered[std::min(rendered.size() - 1, std::size_t(p * double(rendered.size() - 1) + 0.5))];
    };
    std::printf("[figures] window, %dx%d@30: capture to presented p50 %.0f ms, p95 %.0f ms (%llu frames shown); "
                "capture to renderer p50 %.0f ms, p95 %.0f ms (%zu frames)\n",
        cameraSize.width(), cameraSize.height(), *presented.p50Ms, *presented.p95Ms,
        static_cast<unsigned long long>(presented.frames), percentile(0.5), percentile(0.95), rendered.size());
}

// What dragging the picture costs at 1080p60: for each framing, a stretch
// with the picture left alone, then one with the left button held and the
// pointer circling over it (a move every 8 ms, as a 125 Hz mouse reports),
// each printed as frames shown per second, capture-to-renderer and
// capture-to-screen latency and this process's CPU. Figures only: the machine
// and the virtual X server's software rendering set them, not a pass mark.
TEST_F(ReceiverWindowTest, DraggingThePictureAt1080p60)
{
    const int seconds = qEnvironmentVariableIntValue("KESTROVA_WINDOW_DRAG_SECONDS");
    if (seconds <= 0)
        GTEST_SKIP() << "a measurement: set KESTROVA_WINDOW_DRAG_SECONDS to run it";
    writeSettings({ { QStringLiteral("quality"), QStringLiteral("1080p60") } });
    startApp(1280, 720);
    QQuickItem *screen = show(QStringLiteral("/receiver/wifi"));
    SessionController &session = *app->session();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.status() == LinkStatuses::receiverScanTheCode; }, kStartMs))
        << qPrintable(session.status().message());
    m_camera = std::make_unique<KestrovaProcess>(
        QStringLiteral(KESTROVA_PROGRAM), m_cameraNamespace, QStringLiteral("1920x1080@60"));
    QString output;
    ASSERT_EQ(m_camera->runToEnd({ "settings", "set", "sendVideoEnabled", "true" }, &output), 0)
        << output.toStdString();
    m_camera->start({ "send", session.pairing()->uriText(), "--json" });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return session.status().phase() == LinkPhase::connected && renderer().statistics().frames >= 120; },
        kFramesMs))
        << "no live video; receiver status: " << qPrintable(session.status().message());
    ASSERT_EQ(renderer().videoSize(), QSize(1920, 1080));
    click(child(screen, QStringLiteral("statisticsButton")));

    struct Stretch {
        const char *framing;
        bool dragging;
    };
    const Stretch stretches[] = { { "fill", false }, { "fill", true }, { "free", false }, { "free", true } };
    for (const Stretch &stretch : stretches) {
        waitForTask(session.display().setCropMode(*cropModeFromName(QString::fromLatin1(stretch.framing))));
        session.display().updateFreeCropRect(QRectF(0.25, 0.25, 0.5, 0.5));
        waitForPresentedFrames(10);
        const QRectF area = displayArea();
        const QPointF centre = area.center();
        const double radius = std::min(area.width(), area.height()) * 0.2;
        // A circle that starts and ends at the centre: the free-crop
        // rectangle is grabbed by its middle, and the pan runs both ways.
        const auto along = [&](double turns) {
            const double angle = 2 * std::numbers::pi * turns;
            return (centre + radius * QPointF(std::cos(angle) - 1, std::sin(angle)) + QPointF(radius, 0)).toPoint();
        };

        meter().reset();
        const quint64 framesBefore = renderer().statistics().frames;
        const quint64 stampedBefore = renderer().statistics().stampedFrames;
        const CpuTimes cpuBefore = CpuTimes::now();
        QElapsedTimer clock;
        clock.start();
        QTimer mover;
        int moves = 0;
        if (stretch.dragging) {
            QTest::mousePress(window(), Qt::LeftButton, {}, along(0));
            QObject::connect(&mover, &QTimer::timeout, [&] {
                QTest::mouseMove(window(), along(double(clock.elapsed()) / 2000.0));
                ++moves;
            });
            mover.start(8);
        }
        QTest::qWait(seconds * 1000); // the stretch being measured, not a wait for an operation
        mover.stop();
        const double elapsed = double(clock.elapsed()) / 1000.0;
        if (stretch.dragging)
            QTest::mouseRelease(window(), Qt::LeftButton, {}, along(0));
        const CpuTimes cpuAfter = CpuTimes::now();
        const PresentedLatencyMeter::Figures presented = meter().figures();
        const std::vector<double> rendered = renderer().latenciesSince(stampedBefore);
        const quint64 arrived = renderer().statistics().frames - framesBefore;

        EXPECT_GT(presented.frames, 0u) << stretch.framing;
        std::printf(
            "[figures] 1080p60 %s, %s: %.1f frames/s shown of %.1f arrived; capture to renderer p50 %.0f ms, "
            "p95 %.0f ms; capture to screen p50 %.0f ms, p95 %.0f ms; CPU %.0f %% of a core, %.1f ms a frame shown; "
            "%.0f moves/s; load %.1f\n",
            stretch.framing, stretch.dragging ? "dragging" : "still", double(presented.frames) / elapsed,
            double(arrived) / elapsed, percentileOf(rendered, 0.5), percentileOf(rendered, 0.95),
            presented.p50Ms.value_or(0), presented.p95Ms.value_or(0),
            100 * (cpuAfter.process - cpuBefore.process) / elapsed,
            1000 * (cpuAfter.process - cpuBefore.process) / double(std::max<quint64>(1, presented.frames)),
            double(moves) / elapsed, loadAverage());
        // Where that CPU went, by thread, busiest first; drawing is the
        // render thread and the workers its (software) rasteriser starts,
        // which take its name or "llvmpipe-N".
        std::vector<std::pair<double, QString>> busiest;
        double drawing = 0;
        for (const auto &[name, used] : cpuAfter.threads) {
            const auto before = cpuBefore.threads.find(name);
            busiest.emplace_back(used - (before == cpuBefore.threads.end() ? 0 : before->second), name);
            if (name == QLatin1String("QSGRenderThread") || name.startsWith(QLatin1String("llvmpipe")))
                drawing += busiest.back().first;
        }
        std::sort(busiest.rbegin(), busiest.rend());
        std::printf("[figures]   drawing %.1f ms a frame shown; threads:",
            1000 * drawing / double(std::max<quint64>(1, presented.frames)));
        for (std::size_t i = 0; i < std::min<std::size_t>(6, busiest.size()); ++i)
            std::printf(" %s %.0f %%", qPrintable(busiest[i].second), 100 * busiest[i].first / elapsed);
        std::printf("\n");
        std::fflush(stdout);
    }
}

} // namespace
