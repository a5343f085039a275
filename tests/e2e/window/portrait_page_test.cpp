// SPDX-License-Identifier: MIT
// A phone held upright, end to end in the receiver's real window: Chromium
// in the camera's namespace opens the window's browser address with a tall
// 720×1280 fake camera (phone_page_camera.mjs), and the stage must show the
// picture tall and upright, fitted between bars, at the size that came.
// Runs through receiver_window_run.sh beside the other window cases; with
// KESTROVA_SCREENSHOT_DIR set, the grab is the README's picture of it.
#include "e2e/kestrova_process.h"
#include "ui/ui_fixture.h"

#include "data/services/video_renderer.h"
#include "domain/models/camera_page_link.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kStartMs = 20000;
constexpr int kLiveMs = 45000;
constexpr QSize tallSize(720, 1280);

int lumaAt(const QImage &image, QPointF point)
{
    const QPoint at = (point * image.devicePixelRatio()).toPoint();
    return qGray(image.pixel(std::clamp(at.x(), 0, image.width() - 1), std::clamp(at.y(), 0, image.height() - 1)));
}

class PortraitPageTest : public UiFixture {
protected:
    void SetUp() override
    {
        m_cameraNamespace = qEnvironmentVariable("KESTROVA_CAMERA_NAMESPACE");
        if (m_cameraNamespace.isEmpty())
            GTEST_SKIP() << "runs through receiver_window_run.sh, which makes the two hosts and the X server";
        const QString script
            = QStringLiteral(KESTROVA_TEST_FIXTURES) + QStringLiteral("/../e2e/window/phone_page_camera.mjs");
        m_script = QFileInfo(script).canonicalFilePath();
        if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() || m_script.isEmpty()
            || !QFileInfo::exists(
                QStringLiteral(KESTROVA_TEST_FIXTURES) + QStringLiteral("/../bench/node_modules/puppeteer-core")))
            FAIL() << "needs node and puppeteer-core (npm ci in tests/bench)";
    }

    void TearDown() override
    {
        if (HasFailure() && m_phone)
            std::fprintf(stderr, "--- phone:\n%s\n", qPrintable(m_phone->errors()));
        if (m_phone) {
            // Asked to end, it closes its browser too.
            m_phone->terminate();
            m_phone->waitForExit(15000);
        }
        m_phone.reset();
    }

    QString m_cameraNamespace;
    QString m_script;
    std::unique_ptr<KestrovaProcess> m_phone;
};

TEST_F(PortraitPageTest, AnUprightPhoneIsShownTallAndUprightOnTheStage)
{
    startApp(1280, 720);
    QQuickItem *screen = show(QStringLiteral("/receiver/wifi"));
    SessionController &session = *app->session();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.cameraPageLink().has_value(); }, kStartMs))
        << qPrintable(session.status().message());

    m_phone = std::make_unique<KestrovaProcess>(QStringLiteral("node"), m_cameraNamespace, QString());
    m_phone->start({ m_script, session.cameraPageLink()->uriText() });
    VideoRenderer &renderer = *session.remoteRenderer();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return session.status().phase() == LinkPhase::connected && renderer.statistics().frames >= 30; },
        kLiveMs))
        << "no live video; receiver status: " << qPrintable(session.status().message());
    // The size that came, not the profile's.
    EXPECT_EQ(renderer.videoSize(), tallSize);
    const KestrovaProcess::Event sending = m_phone->waitFor(
        [](const KestrovaProcess::Event &e) {
            return e.value("status", std::string()) == "Live to receiver"
                && e.value("sending", std::string()).find("720×1280") != std::string::npos;
        },
        kStartMs);
    EXPECT_EQ(sending.value("event", std::string()), "page") << "the page does not say it sends 720×1280 live";

    // Fitted whole: a tall picture between bars, white along its top.
    QQuickItem *display = child(screen, QStringLiteral("videoDisplay"));
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window()));
    QTest::qWait(500);
    const QRectF area = display->mapRectToScene(QRectF(0, 0, display->width(), display->height()));
    const double width = area.height() * tallSize.width() / tallSize.height();
    const QRectF picture(area.center().x() - width / 2, area.y(), width, area.height());
    const QImage image = window()->grabWindow();
    const QString shots = qEnvironmentVariable("KESTROVA_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        EXPECT_TRUE(image.save(QDir(shots).filePath(QStringLiteral("receiver-live-portrait.png"))));
    }
    const double y = picture.top() + picture.height() * 0.1;
    EXPECT_GT(lumaAt(image, QPointF(picture.center().x(), y)), 150) << "the picture's top is not up";
    EXPECT_LT(lumaAt(image, QPointF(picture.center().x(), picture.bottom() - picture.height() * 0.1)), 80)
        << "the picture's bottom is not down";
    // Just inside the picture's side the top is white; just outside, a bar.
    EXPECT_GT(lumaAt(image, QPointF(picture.left() + 6, y)), 150) << "the picture is not as tall as it came";
    EXPECT_LT(lumaAt(image, QPointF(picture.left() - 12, y)), 80) << "no bar beside the tall picture";
}

} // namespace
