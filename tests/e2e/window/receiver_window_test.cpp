// SPDX-License-Identifier: MIT
// The receiver's real window end to end: the app hosts a link in its window
// (on a virtual X server, inside the receiver's network namespace), a real
// `kestrova send` with the test camera joins it from the camera's namespace,
// and the test turns, mirrors and frames the live picture through the
// controller, checking on the grabbed window where the camera's capture stamp
// ends up. receiver_window_run.sh makes the two hosts and the X server; with
// KESTROVA_SCREENSHOT_DIR set, the grabs are also written there as the
// README's pictures of the receiver.
#include "e2e/kestrova_process.h"
#include "ui/ui_fixture.h"

#include "data/platform/frame_stamp.h"
#include "data/services/video_renderer.h"
#include "domain/models/link_statuses.h"
#include "presentation/shell/presented_latency_meter.h"
#include "support/wait_for_task.h"

#include <QDir>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <memory>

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

    // Waiting: the QR code of the link the camera will scan.
    EXPECT_TRUE(child(screen, QStringLiteral("pairingQrCode"))->isVisible());
    EXPECT_TRUE(child(screen, QStringLiteral("waitingVisual"))->isVisible());
    grab("receiver-waiting-wide.png");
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
    waitForTask(session.setCropMode(QStringLiteral("fill")));
    session.updateCropPosition(QPointF(-1, 0));
    waitForPresentedFrames(5);
    grab("receiver-live-fill.png");
    waitForTask(session.setCropMode(QStringLiteral("free")));
    session.updateFreeCropRect(QRectF(QPointF(0.12, 0.1), QPointF(0.62, 0.82)));
    waitForPresentedFrames(5);
    EXPECT_NE(findItem(screen, QStringLiteral("freeCropOverlay")), nullptr);
    grab("receiver-live-free-crop.png");

    // A quarter turn clockwise, then mirrored left to right: the picture's
    // top edge now runs down its left side from the top-left corner.
    waitForTask(session.setCropMode(QStringLiteral("fit")));
    waitForTask(session.rotatePreview());
    waitForTask(session.setMirrorPreview(true));
    waitForPresentedFrames(5);
    {
        const QRectF picture = fitted(displayArea(), 1.0 / aspect);
        const double block = picture.height() / cameraSize.width() * FrameStamp::kBlockSize;
        expectStampMarker(grab("receiver-live-rotated-mirrored.png"), picture.topLeft() + QPointF(block / 2, block / 2),
            QPointF(0, block), "turned and mirrored");
    }

    // Clean preview: the upright picture alone fills the window.
    for (int turn = 0; turn < 3; ++turn)
        waitForTask(session.rotatePreview());
    waitForTask(session.setMirrorPreview(false));
    session.setCleanPreview(true);
    waitForPresentedFrames(5);
    {
        EXPECT_EQ(displayArea(), QRectF(0, 0, window()->width(), window()->height()));
        const QRectF picture = fitted(displayArea(), aspect);
        const double block = picture.width() / cameraSize.width() * FrameStamp::kBlockSize;
        expectStampMarker(grab("receiver-clean-preview.png"), picture.topLeft() + QPointF(block / 2, block / 2),
            QPointF(block, 0), "clean preview");
    }
    session.setCleanPreview(false);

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

} // namespace
