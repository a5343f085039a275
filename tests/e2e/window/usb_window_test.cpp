// SPDX-License-Identifier: MIT
// The USB flow in the receiver's real window: "Use USB" with an adb of ours
// on the search path. No phone is plugged in at first; then one is, and the
// receiver tunnels to it and asks it to open the camera page, which Chromium
// (phone_page_camera.mjs) does here, as the phone's browser would; the
// picture goes live; then the cable is pulled. The tunnel itself is not
// what this case is about (the phone runs beside the window, so its
// loopback is the window's): e2e/usb carries it across namespaces that share
// nothing but the tunnel. With KESTROVA_SCREENSHOT_DIR set, the grabs are
// the README's pictures of the USB flow.
#include "e2e/kestrova_process.h"
#include "ui/ui_fixture.h"

#include "data/services/video_renderer.h"
#include "domain/models/link_statuses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int kStartMs = 20000;
constexpr int kLiveMs = 45000;

// Answers from the files beside it: "devices" is the listing (a pulled
// cable empties it); `am start` writes the address it was given to "opened".
constexpr char fakeAdbScript[] = R"sh(#!/bin/sh
here=$(dirname "$0")
echo "$*" >> "$here/calls"
case "$*" in
"devices -l") printf 'List of devices attached\n'; cat "$here/devices" ;;
*" reverse "*) ;;
*" shell am start "*)
    echo "$*" | sed "s/.*-d '\(.*\)'\$/\1/" > "$here/opened.part" && mv "$here/opened.part" "$here/opened"
    echo "Starting: Intent { act=android.intent.action.VIEW }" ;;
*) exit 1 ;;
esac
)sh";

const QString pixelLine = QStringLiteral("R5CT30ABCDE   device usb:1-1 product:panther model:Pixel_7 device:panther\n");

class UsbWindowTest : public UiFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("KESTROVA_CAMERA_NAMESPACE").isEmpty())
            GTEST_SKIP() << "runs through receiver_window_run.sh, which makes the hosts and the X server";
        m_script = QFileInfo(QStringLiteral(KESTROVA_TEST_FIXTURES) + QStringLiteral("/../e2e/window/phone_page_camera.mjs"))
                       .canonicalFilePath();
        if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() || m_script.isEmpty())
            FAIL() << "needs node and puppeteer-core (npm ci in tests/bench)";
        ASSERT_TRUE(m_tools.isValid());
        const QString adb = m_tools.filePath(QStringLiteral("adb"));
        write(adb, QString::fromLatin1(fakeAdbScript));
        QFile::setPermissions(adb, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(m_tools.filePath(QStringLiteral("devices")), QString());
        m_path = qgetenv("PATH");
        qputenv("PATH", (m_tools.path() + QStringLiteral(":") + QString::fromLocal8Bit(m_path)).toLocal8Bit());
    }

    void TearDown() override
    {
        if (HasFailure() && m_phone)
            std::fprintf(stderr, "--- phone:\n%s\n", qPrintable(m_phone->errors()));
        if (HasFailure()) {
            QFile calls(m_tools.filePath(QStringLiteral("calls")));
            if (calls.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "--- adb calls:\n%s\n", calls.readAll().constData());
        }
        if (m_phone) {
            m_phone->terminate();
            m_phone->waitForExit(15000);
        }
        m_phone.reset();
        if (!m_path.isNull())
            qputenv("PATH", m_path);
    }

    static void write(const QString &path, const QString &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    void grab(const char *name)
    {
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window()));
        QTest::qWait(300);
        const QString shots = qEnvironmentVariable("KESTROVA_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            EXPECT_TRUE(window()->grabWindow().save(QDir(shots).filePath(QString::fromLatin1(name))));
        }
    }

    QTemporaryDir m_tools;
    QByteArray m_path;
    QString m_script;
    std::unique_ptr<KestrovaProcess> m_phone;
};

TEST_F(UsbWindowTest, APluggedInPhoneOpensTheCameraPageGoesLiveAndAPulledCableIsSaid)
{
    startApp(1280, 720);
    QQuickItem *screen = show(QStringLiteral("/receiver/usb"));
    SessionController &session = *app->session();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return session.status() == LinkStatuses::receiverUsbPlugInPhone; }, kStartMs))
        << qPrintable(session.status().message());
    grab("receiver-usb-plug-in.png");

    // Plugged in: the receiver finds it by itself and opens the page there.
    write(m_tools.filePath(QStringLiteral("devices")), pixelLine);
    const QString opened = m_tools.filePath(QStringLiteral("opened"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(opened); }, kStartMs))
        << qPrintable(session.status().message());
    QFile address(opened);
    ASSERT_TRUE(address.open(QIODevice::ReadOnly));
    const QString link = QString::fromUtf8(address.readAll()).trimmed();
    ASSERT_TRUE(session.cameraPageLink());
    EXPECT_EQ(link, session.cameraPageLink()->uriText());
    EXPECT_EQ(session.status(), LinkStatuses::receiverUsbWaiting);
    grab("receiver-usb-waiting.png");

    m_phone = std::make_unique<KestrovaProcess>(QStringLiteral("node"), QString(), QString());
    m_phone->start({ m_script, link });
    VideoRenderer &renderer = *session.remoteRenderer();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return session.status() == LinkStatuses::receiverLiveUsb && renderer.statistics().frames >= 30; },
        kLiveMs))
        << "no live video; receiver status: " << qPrintable(session.status().message());
    grab("receiver-usb-live.png");

    // The cable is pulled: the phone leaves the listing and its page goes.
    write(m_tools.filePath(QStringLiteral("devices")), QString());
    m_phone->terminate();
    m_phone->waitForExit(15000);
    m_phone.reset();
    const LinkStatus unplugged(LinkRole::receiver, LinkPhase::waiting, LinkMessages::usbCameraDisconnected,
        LinkMessages::usbPlugBackToGoOn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.status() == unplugged; }, 3000))
        << qPrintable(session.status().message());
    QQuickItem *reconnect = child(screen, QStringLiteral("reconnectPhone"));
    ASSERT_NE(reconnect, nullptr);
    EXPECT_TRUE(reconnect->isVisible());
    EXPECT_EQ(app->session()->usbDevices().size(), 0);
    grab("receiver-usb-unplugged.png");

    // Back in, it was live: the receiver starts again and opens a new page.
    QFile::remove(opened);
    write(m_tools.filePath(QStringLiteral("devices")), pixelLine);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(opened); }, kStartMs))
        << qPrintable(session.status().message());
    EXPECT_EQ(session.status(), LinkStatuses::receiverUsbWaiting);
}

} // namespace
