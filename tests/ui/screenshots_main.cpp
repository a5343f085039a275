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
#include "data/services/remembered/camera_key_pair.h"
#include "data/services/remembered/remembered_camera_store.h"
#include "desktop_session_services.h"
#include "desktop_virtual_camera_host.h"
#include "domain/errors/update_error.h"
#include "domain/models/link_statuses.h"
#include "kestrova_app.h"
#include "presentation/router.h"
#include "presentation/shell/kestrova_ui.h"
#include "session_state_access.h"
#include "support/wait_for_task.h"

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
    // A live receiver over USB whose camera lists these controls, with the
    // stage's camera-controls panel open.
    CameraControls cameraControls = {};
    // Cameras the receiver remembers: name, minutes since last seen.
    std::vector<std::pair<const char *, int>> remembered = {};
    // A Wi-Fi receiver stood showing its code (a fixed one, not this machine's).
    bool waitingOnWifi = false;
};

// The screen's own start ends first (without a phone or a network it may
// fail, with a snack bar the picture is taken without).
bool letTheStartEnd(KestrovaApp &app, QQuickWindow *window)
{
    if (!QTest::qWaitFor([&] {
            const LinkPhase phase = app.session()->status().phase();
            return phase != LinkPhase::idle && phase != LinkPhase::preparing;
        }))
        return false;
    if (auto *bar = window->findChild<QObject *>(QStringLiteral("snackBar")))
        QMetaObject::invokeMethod(bar, "close");
    return true;
}

void rememberCameras(KestrovaApp &app, const QString &settingsFile, const Shot &shot)
{
    RememberedCameraStore &store = app.session()->rememberedCameraStore();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto &[name, minutesAgo] : shot.remembered) {
        const RememberedCamera camera
            = waitForTask(store.remember(CameraKeyPair::generate().publicKey(), QString::fromUtf8(name)));
        QSettings(settingsFile, QSettings::IniFormat)
            .setValue(QStringLiteral("rememberedCamera.%1.lastSeen").arg(camera.id),
                now.addSecs(-60 * minutesAgo).toString(Qt::ISODate));
    }
}

// Stands the receiver live with the shot's camera controls and opens their
// panel from the stage's toolbar.
bool openCameraControls(KestrovaApp &app, QQuickWindow *window, QQuickItem *screen, const CameraControls &controls)
{
    if (!letTheStartEnd(app, window))
        return false;
    const PairingInfo usb(
        QStringLiteral("127.0.0.1"), 27383, QStringLiteral("Zm9vYmFyYmF6cXV4MTIzNDU2"), LinkTransport::usb);
    SessionStateAccess::set(*app.session(), LinkStatuses::receiverLiveUsb, usb);
    SessionStateAccess::listCameraControls(*app.session(), controls);
    QQuickTest::qWaitForPolish(window);
    auto *button = screen->findChild<QQuickItem *>(QStringLiteral("cameraControlsButton"));
    auto *panel = screen->findChild<QObject *>(QStringLiteral("cameraAdjustPanel"));
    if (!button || !panel || !button->isVisible())
        return false;
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    return QTest::qWaitFor([panel] { return panel->property("opened").toBool(); });
}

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
    rememberCameras(app, settingsFile, shot);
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
    if (!shot.cameraControls.empty() && !openCameraControls(app, window, current(), shot.cameraControls))
        return false;
    if (shot.waitingOnWifi) {
        if (!letTheStartEnd(app, window))
            return false;
        const PairingInfo wifi(QStringLiteral("192.168.1.20"), 8090, QStringLiteral("Zm9vYmFyYmF6cXV4MTIzNDU2"),
            LinkTransport::wifi);
        SessionStateAccess::set(*app.session(), LinkStatuses::receiverScanTheCode, wifi);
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
        { "settings-remembered-cameras.png", 1280, 900, { QStringLiteral("/"), QStringLiteral("/settings") }, {},
            260, std::nullopt, std::nullopt, {}, { { "Pixel 7 · Chrome", 2 }, { "ThinkPad · Firefox", 26 * 60 } } },
        { "receiver-waiting-remembered.png", 1280, 720, { QStringLiteral("/receiver/wifi") }, {}, 0, std::nullopt,
            std::nullopt, {}, { { "Pixel 7 · Chrome", 2 }, { "ThinkPad · Firefox", 26 * 60 } }, true },
        { "settings-integration.png", 1280, 900, { QStringLiteral("/"), QStringLiteral("/settings") }, {}, -1 },
        { "receiver-camera-controls.png", 1280, 720, { QStringLiteral("/receiver/usb") }, {}, 0, std::nullopt,
            std::nullopt,
            { CameraControl { QStringLiteral("zoom"), CameraControlRange { 1, 8, 0.1 }, 2, std::nullopt },
                CameraControl { QStringLiteral("torch"), std::nullopt, 0, std::nullopt },
                CameraControl { QStringLiteral("focus"), CameraControlRange { 0, 10, 0.01 }, 0.35, true },
                CameraControl { QStringLiteral("white_balance"), CameraControlRange { 2800, 7500, 100 }, 5000, false } } },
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
