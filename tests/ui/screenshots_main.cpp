// SPDX-License-Identifier: MIT
// Takes the screenshots of the README: the real app in a real window (run it
// under Xvfb through scripts/screenshots), one PNG per screen. The receiver's
// pictures come from the windowed end-to-end run, with real frames.
#include "application/session_services.h"
#include "data/platform/deep_links.h"
#include "data/platform/messenger.h"
#include "data/platform/settings_store.h"
#include "kestrova_app.h"
#include "presentation/router.h"
#include "presentation/shell/kestrova_ui.h"
#include "virtual_camera_host_handler.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <cstdio>

namespace {

struct Shot {
    const char *file;
    int width;
    int height;
    // Empty: the start-up screen at the end of its animation.
    QStringList routes;
    // Stored before the app starts; "fallbackPicture" makes a picture and
    // stores it as the fallback image.
    QVariantMap settings = {};
    // Where the screen is scrolled to, from its top.
    qreal scroll = 0;
};

bool take(const Shot &shot, const QDir &out)
{
    QTemporaryDir home;
    Messenger messenger;
    VirtualCameraHostHandler::install(messenger);
    DeepLinks deepLinks;
    SessionServices services(messenger);
    const QString settingsFile = home.filePath(QStringLiteral("Kestrova.conf"));
    {
        QSettings file(settingsFile, QSettings::IniFormat);
        for (auto it = shot.settings.begin(); it != shot.settings.end(); ++it) {
            if (it.key() != QLatin1String("fallbackPicture")) {
                file.setValue(it.key(), it.value());
                continue;
            }
            QImage picture(640, 360, QImage::Format_RGB32);
            picture.fill(QColor(0x2B, 0x33, 0x1B));
            QPainter painter(&picture);
            painter.setPen(QColor(0xBE, 0xF2, 0x64));
            painter.setFont(QFont(QStringLiteral("Inter"), 36, QFont::Bold));
            painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Be right back"));
            painter.end();
            const QString path = home.filePath(QStringLiteral("be-right-back.png"));
            picture.save(path);
            file.setValue(QStringLiteral("fallbackImagePath"), path);
        }
    }
    services.settings = std::make_unique<SettingsStore>(settingsFile);
    KestrovaApp app(deepLinks, std::move(services));
    app.start();
    KestrovaUi ui(app);
    if (!ui.load())
        return false;
    QQuickWindow *window = ui.window();
    window->resize(shot.width, shot.height);
    if (!QTest::qWaitForWindowExposed(window) || !QTest::qWaitFor([&] { return app.session()->isReady(); }))
        return false;
    auto *stack = window->findChild<QQuickItem *>(QStringLiteral("routerStack"));
    auto current = [stack] { return stack->property("currentItem").value<QQuickItem *>(); };

    if (shot.routes.isEmpty()) {
        QQuickItem *splash = current();
        if (!QTest::qWaitFor([&] { return splash->property("glowProgress").toReal() >= 1.0; }))
            return false;
    } else {
        app.router()->go(shot.routes.first());
        for (qsizetype i = 1; i < shot.routes.size(); ++i)
            app.router()->push(shot.routes.at(i));
        if (!QTest::qWaitFor([&] { return !stack->property("busy").toBool() && current(); }))
            return false;
    }
    if (shot.scroll > 0) {
        if (auto *list = current()->findChild<QQuickItem *>(QStringLiteral("settingsList")))
            list->setProperty("contentY", shot.scroll);
    }
    QQuickTest::qWaitForPolish(window);
    QTest::qWait(300); // an image that loads asynchronously
    const QImage image = window->grabWindow();
    const QString path = out.filePath(QString::fromLatin1(shot.file));
    if (image.isNull() || !image.save(path))
        return false;
    std::printf("%s (%dx%d)\n", qPrintable(path), image.width(), image.height());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    KestrovaUi::prepareApplication();
    // No camera, whatever this machine has: the pairing view offers the typed
    // link (its scanning picture comes from the window's end-to-end run).
    qputenv("KESTROVA_TEST_CAMERA", "");
    QGuiApplication application(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots"));
    if (!QDir().mkpath(out.path()))
        return 1;

    const Shot shots[] = {
        { "splash.png", 1280, 720, {} },
        { "home-wide.png", 1280, 720, { QStringLiteral("/") } },
        { "home-compact.png", 420, 880, { QStringLiteral("/") } },
        { "receiver-method.png", 1280, 720, { QStringLiteral("/receiver") } },
        { "camera-method.png", 1280, 720, { QStringLiteral("/camera") } },
        { "help.png", 1280, 720, { QStringLiteral("/"), QStringLiteral("/help") } },
        { "camera-pairing.png", 1280, 720, { QStringLiteral("/camera/wifi") } },
        { "camera-usb-waiting.png", 1280, 720, { QStringLiteral("/camera/usb") } },
        { "settings.png", 1280, 900, { QStringLiteral("/"), QStringLiteral("/settings") } },
        { "settings-sending-on.png", 1280, 900, { QStringLiteral("/"), QStringLiteral("/settings") },
            { { QStringLiteral("sendVideoEnabled"), true } }, 420 },
        { "settings-fallback-picture.png", 1280, 900, { QStringLiteral("/"), QStringLiteral("/settings") },
            { { QStringLiteral("fallbackPicture"), true } }, 260 },
    };
    for (const Shot &shot : shots) {
        if (!take(shot, out)) {
            std::fprintf(stderr, "Kestrova screenshots: %s failed\n", shot.file);
            return 1;
        }
    }
    return 0;
}
