// SPDX-License-Identifier: MIT
// The window as the camera, end to end: a real `kestrova receive` hosts a
// link in one network namespace; the app starts in the other with that link
// as its launch link (on a virtual X server, with the test camera), the user
// accepts the confirmation with a real click, and the receiver reports live
// frames at the profile's size while the window shows the camera's own
// picture. receiver_window_run.sh makes the two hosts and the X server; with
// KESTROVA_SCREENSHOT_DIR set, the grabs are also the README's pictures of
// the camera screen.
#include "e2e/kestrova_process.h"
#include "ui/ui_fixture.h"

#include "core/utils/qr_code.h"
#include "data/services/video_renderer.h"
#include "domain/models/link_statuses.h"
#include "presentation/camera_blackout.h"
#include "presentation/sender_screen_model.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoSink>

#include <cstdio>

namespace {

constexpr int kStartMs = 20000;
constexpr int kFramesMs = 30000;

std::string text(const KestrovaProcess::Event &event, const char *key)
{
    return event.contains(key) && event[key].is_string() ? event[key].get<std::string>() : std::string();
}

class CameraWindowTest : public UiFixture {
protected:
    void SetUp() override
    {
        m_otherNamespace = qEnvironmentVariable("KESTROVA_CAMERA_NAMESPACE");
        if (m_otherNamespace.isEmpty())
            GTEST_SKIP() << "runs through receiver_window_run.sh, which makes the two hosts and the X server";
        m_shots = qEnvironmentVariable("KESTROVA_SCREENSHOT_DIR");
        SenderScreenModel::forgetReportedError();
    }

    void TearDown() override
    {
        if (HasFailure() && m_receiver)
            std::fprintf(stderr, "--- receiver:\n%s\n", qPrintable(m_receiver->errors()));
        m_receiver.reset();
        qunsetenv("KESTROVA_TEST_CAMERA");
        qunsetenv("KESTROVA_TEST_CAMERA_IMAGE");
    }

    // Starts `kestrova receive` in the other namespace and returns its link
    // (`key` "browserLink": its camera page's address).
    std::string startReceiver(const char *key = "link")
    {
        m_receiver = std::make_unique<KestrovaProcess>(
            QStringLiteral(KESTROVA_PROGRAM), m_otherNamespace, QStringLiteral("1280x720@30"));
        m_receiver->start({ QStringLiteral("receive"), QStringLiteral("--json"), QStringLiteral("--quality"),
            QStringLiteral("720p30") });
        return text(
            m_receiver->waitFor([](const auto &e) { return text(e, "event") == "pairing"; }, kStartMs), key);
    }

    // Waits for the receiver to report live 1280x720 frames.
    void expectFramesAtReceiver()
    {
        const KestrovaProcess::Event video = m_receiver->waitFor(
            [](const auto &e) {
                return text(e, "event") == "video" && e.value("width", 0) == 1280 && e.value("height", 0) == 720
                    && e.value("frames", 0) >= 30;
            },
            kFramesMs);
        EXPECT_EQ(text(video, "event"), "video") << "the receiver reported no 1280x720 frames";
        EXPECT_TRUE(m_receiver->statusMessages().contains(QStringLiteral("Camera is live")));
    }

    QImage grab(const char *file)
    {
        EXPECT_TRUE(QQuickTest::qWaitForPolish(window()));
        const QImage image = window()->grabWindow();
        save(image, file);
        return image;
    }

    void save(const QImage &image, const char *file)
    {
        EXPECT_FALSE(image.isNull()) << file;
        if (!m_shots.isEmpty() && !image.isNull()) {
            const QString path = QDir(m_shots).filePath(QString::fromLatin1(file));
            EXPECT_TRUE(image.save(path)) << qPrintable(path);
            std::printf("%s (%dx%d)\n", qPrintable(path), image.width(), image.height());
        }
    }

    QString m_otherNamespace;
    QString m_shots;
    std::unique_ptr<KestrovaProcess> m_receiver;
};

TEST_F(CameraWindowTest, ALaunchLinkIsConfirmedByAClickAndTheReceiverGetsLiveFrames)
{
    const std::string link = startReceiver();
    ASSERT_FALSE(link.empty()) << "the receiver made no link";

    // The window is this machine's camera, and sending is on.
    qputenv("KESTROVA_TEST_CAMERA", "1280x720@30");
    writeSettings({ { "sendVideoEnabled", true } });
    launchLink = QUrl(QString::fromStdString(link));
    startApp(1280, 720);

    QObject *dialog = window()->findChild<QObject *>(QStringLiteral("confirmDialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, kStartMs));
    EXPECT_EQ(currentScreen()->objectName(), "SenderScreen");
    const PairingInfo pairing = PairingInfo::parse(QString::fromStdString(link));
    EXPECT_TRUE(dialog->property("text").toString().contains(pairing.host()));
    grab("camera-confirm.png");
    QQuickItem *accept = window()->findChild<QQuickItem *>(QStringLiteral("confirmAccept"));
    click(accept);
    click(accept); // a double click starts once

    SessionController &session = *app->session();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.status() == LinkStatuses::cameraLive; }, kStartMs))
        << qPrintable(session.status().message()) << " " << qPrintable(session.status().error().value_or(QString()));
    expectFramesAtReceiver();

    // The window shows the camera's own picture behind the controls.
    QQuickItem *screen = currentScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.localRenderer()->hasStream(); }, kStartMs));
    EXPECT_TRUE(child(screen, QStringLiteral("localPreview"))->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.localRenderer()->statistics().frames >= 10; }, kFramesMs));
    grab("camera-live.png");

    // The quality sheet over the live picture.
    click(child(screen, QStringLiteral("qualityControl")));
    QObject *sheet = window()->findChild<QObject *>(QStringLiteral("qualitySheet"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }));
    grab("camera-quality-sheet.png");
    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }));

    // Blackout at once from its control; a double click wakes it.
    click(child(screen, QStringLiteral("blackoutControl")));
    QQuickItem *overlay = child(screen, QStringLiteral("blackoutOverlay"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->isVisible(); }));
    QObject *notice = window()->findChild<QObject *>(QStringLiteral("snackBar"));
    QMetaObject::invokeMethod(notice, "close");
    grab("camera-blackout.png");
    const QPoint centre(window()->width() / 2, window()->height() / 2);
    QTest::mouseDClick(window(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay->isVisible(); }));

    // The receiver goes away: the camera shows the failure and its way back.
    m_receiver->terminate();
    m_receiver->waitForExit(10000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.status().phase() == LinkPhase::failed; }, kStartMs));
    QQuickItem *banner = child(screen, QStringLiteral("failureBanner"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice->property("visible").toBool(); }));
    grab("camera-failed.png");
    click(child(screen, QStringLiteral("bannerAction")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.status() == LinkStatuses::ready; }));
}

} // namespace

namespace {

TEST_F(CameraWindowTest, TheWindowsCameraScansTheReceiversCodeAndStartsLikeATypedLink)
{
    // The code a receiver shows first: its camera page's address, which a
    // Kestrova camera pairs with as a phone's browser does.
    const std::string link = startReceiver("browserLink");
    ASSERT_EQ(link.rfind("https://", 0), 0u) << "the receiver made no page address: " << link;

    // The receiver's code as a picture, which this machine's test camera shows.
    const std::optional<QrCode> code = QrCode::encode(QString::fromStdString(link));
    ASSERT_TRUE(code);
    QImage picture(600, 600, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        code->paint(painter, QRectF(0, 0, 600, 600), 48);
    }
    QTemporaryDir pictures;
    const QString picturePath = pictures.filePath(QStringLiteral("receiver-code.png"));
    ASSERT_TRUE(picture.save(picturePath));
    qputenv("KESTROVA_TEST_CAMERA", "1280x720@30");
    qputenv("KESTROVA_TEST_CAMERA_IMAGE", picturePath.toUtf8());
    writeSettings({ { "sendVideoEnabled", true } });
    startApp(1280, 800);

    // The first frame in view is read at once and the view moves on, so the
    // picture of the view scanning is grabbed on the first turn of the event
    // loop that finds a frame in the viewfinder: the grab blocks the main
    // thread, so the decode's result waits until it is done.
    QImage scanning;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QQuickItem *viewfinder = findItem(window()->contentItem(), QStringLiteral("viewfinder"));
        auto *sink = viewfinder ? viewfinder->property("videoSink").value<QVideoSink *>() : nullptr;
        if (scanning.isNull() && viewfinder && viewfinder->isVisible() && sink && sink->videoFrame().isValid())
            scanning = window()->grabWindow();
    });
    watch.start(0);
    show(QStringLiteral("/camera/wifi"));

    SessionController &session = *app->session();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.status() == LinkStatuses::cameraLive; }, kStartMs))
        << qPrintable(session.status().message()) << " " << qPrintable(session.status().error().value_or(QString()));
    QObject *dialog = window()->findChild<QObject *>(QStringLiteral("confirmDialog"));
    EXPECT_FALSE(dialog && dialog->property("visible").toBool()) << "a scanned link asked for confirmation";
    expectFramesAtReceiver();
    watch.stop();
    ASSERT_FALSE(scanning.isNull()) << "the viewfinder never showed a frame";
    save(scanning, "camera-scanning.png");
}

} // namespace
