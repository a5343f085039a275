// SPDX-License-Identifier: MIT
// Takes the screenshots of the README: the real app in a real window (run it
// under Xvfb through scripts/screenshots), one PNG per screen. The receiver's
// pictures come from the windowed end-to-end run, with real frames.
#include "application/session_services.h"
#include "application/updates/platform_updater.h"
#include "data/services/updates/update_route_listener.h"
#include "core/utils/completer.h"
#include "core/utils/run_detached.h"
#include "data/platform/deep_links.h"
#include "data/platform/messenger.h"
#include "data/platform/settings_store.h"
#include "desktop_session_services.h"
#include "desktop_virtual_camera_host.h"
#include "domain/errors/update_error.h"
#include "kestrova_app.h"
#include "presentation/router.h"
#include "presentation/shell/kestrova_ui.h"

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
#include <optional>
#include <vector>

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
    // Where the screen is scrolled to, from its top; below 0, to its end.
    qreal scroll = 0;
    // The update panel: the phase a check has reached (the installed
    // package's updater on a route held there), none for a build tree's.
    std::optional<UpdatePhase> updatePhase = std::nullopt;
    // For failed: the error the route ends in.
    std::optional<UpdateError> updateError = std::nullopt;
};

// Takes a check as far as the shot wants and holds it there: busy phases
// wait for ever, the others end the check as a real route would.
class HeldRoute : public UpdateRoute {
public:
    HeldRoute(UpdatePhase phase, std::optional<UpdateError> error) : m_phase(phase), m_error(std::move(error)) { }

    QCoro::Task<UpdatePhase> run(UpdateRouteListener &listener) override
    {
        if (m_error)
            throw *m_error;
        if (m_phase == UpdatePhase::downloading || m_phase == UpdatePhase::installing) {
            listener.onUpdatePhase(UpdatePhase::downloading);
            listener.onDownloadProgress(3 << 20, 9 << 20);
        }
        if (m_phase == UpdatePhase::installing)
            listener.onUpdatePhase(UpdatePhase::installing);
        if (AppUpdater::isBusy(m_phase))
            co_await m_never.wait();
        co_return m_phase;
    }
    bool launchInstalled() override { return false; }

private:
    UpdatePhase m_phase;
    std::optional<UpdateError> m_error;
    Completer m_never;
};

bool take(const Shot &shot, const QDir &out)
{
    QTemporaryDir home;
    Messenger messenger;
    DesktopVirtualCameraHost virtualCameraHost;
    DeepLinks deepLinks;
    // As the desktop program runs: a fresh install receives.
    SessionServices services = desktopSessionServices(messenger, virtualCameraHost);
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
    KestrovaApp::UpdaterFactory updaterFactory;
    if (shot.updatePhase) {
        updaterFactory = [&shot](std::function<QCoro::Task<>()> stop, QObject *parent) -> AppUpdater * {
            return new PlatformUpdater(UpdateMechanism::linuxPackage,
                std::make_unique<HeldRoute>(*shot.updatePhase, shot.updateError), std::move(stop), Clock::system(),
                [](int) { }, parent);
        };
    }
    KestrovaApp app(deepLinks, std::move(services), nullptr, updaterFactory);
    app.start();
    if (shot.updatePhase && *shot.updatePhase != UpdatePhase::idle) {
        // The check runs on while the picture is taken; the app outlives it
        // only as long as this shot, so it is never awaited.
        runDetached(app.updater()->checkNow(), "the pictured update check");
    }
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
    if (shot.scroll != 0) {
        if (auto *list = current()->findChild<QQuickItem *>(QStringLiteral("settingsList"))) {
            const qreal end = list->property("contentHeight").toReal() - list->height();
            list->setProperty("contentY", shot.scroll < 0 ? end : shot.scroll);
        }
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
        { "settings-integration.png", 1280, 900, { QStringLiteral("/"), QStringLiteral("/settings") }, {}, -1 },
    };
    const QStringList toSettings { QStringLiteral("/"), QStringLiteral("/settings") };
    const Shot updateShots[] = {
        { "updates/build-tree.png", 1000, 700, toSettings, {}, -1 },
        { "updates/idle.png", 1000, 700, toSettings, {}, -1, UpdatePhase::idle },
        { "updates/checking.png", 1000, 700, toSettings, {}, -1, UpdatePhase::checking },
        { "updates/downloading.png", 1000, 700, toSettings, {}, -1, UpdatePhase::downloading },
        { "updates/installing.png", 1000, 700, toSettings, {}, -1, UpdatePhase::installing },
        { "updates/installed.png", 1000, 700, toSettings, {}, -1, UpdatePhase::installed },
        { "updates/up-to-date.png", 1000, 700, toSettings, {}, -1, UpdatePhase::upToDate },
        { "updates/failed-unreachable.png", 1000, 700, toSettings, {}, -1, UpdatePhase::failed,
            UpdateError(UpdateError::Kind::unreachable, QStringLiteral("Connection refused")) },
        { "updates/failed-signature.png", 1000, 700, toSettings, {}, -1, UpdatePhase::failed,
            UpdateError(UpdateError::Kind::refused,
                QStringLiteral("The downloaded update failed its signature check, so it was not installed.")) },
    };
    if (!QDir().mkpath(out.filePath(QStringLiteral("updates"))))
        return 1;
    // --updates: only the update panel's pictures.
    const bool onlyUpdates = argc > 2 && QLatin1String(argv[2]) == QLatin1String("--updates");
    std::vector<const Shot *> chosen;
    if (!onlyUpdates) {
        for (const Shot &shot : shots)
            chosen.push_back(&shot);
    }
    for (const Shot &shot : updateShots)
        chosen.push_back(&shot);
    for (const Shot *shot : chosen) {
        if (!take(*shot, out)) {
            std::fprintf(stderr, "Kestrova screenshots: %s failed\n", shot->file);
            return 1;
        }
    }
    return 0;
}
