// SPDX-License-Identifier: MIT
#pragma once

#include "application/session_controller.h"
#include "core/theme/app_theme.h"
#include "data/platform/method_call.h"
#include "data/platform/method_reply.h"
#include "domain/models/link_role.h"
#include "domain/models/link_transport.h"
#include "presentation/router.h"
#include "presentation/screen_backend.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

#include <optional>

class AppUpdater;
class DeepLinks;
class Messenger;
class PairingInfo;

// The root of the app: owns the one SessionController, the one AppUpdater and
// the router with the route table, and is the one
// place where pairing links from outside enter (deep links, the native USB
// pairing channel, pairings delivered through the controller). It holds no Qt
// Quick type, so it runs and is tested without a window; the UI publishes it
// to QML.
class KestrovaApp : public QObject, public ScreenBackend {
    Q_OBJECT
    Q_PROPERTY(Router *router READ router CONSTANT)
    Q_PROPERTY(QString pendingRoute READ pendingRoute NOTIFY pendingRouteChanged)
    // The home screen recommends the receiver exactly when the controller
    // prefers that role; re-read on every controller notification.
    Q_PROPERTY(bool receiverRecommended READ receiverRecommended NOTIFY sessionChanged)

public:
    // Makes the updater, given how to stop the running session before an
    // update replaces the program.
    using UpdaterFactory = std::function<AppUpdater *(std::function<QCoro::Task<>()> stopSession, QObject *parent)>;

    static inline const QString usbPairingChannel = QStringLiteral("com.halvern.kestrova/usb_pairing");
    static inline const QString initialLocation = QStringLiteral("/splash");

    // `services` become the controller's; their messenger must outlive the app.
    // Without `updaterFactory`, the platform's updater.
    KestrovaApp(
        DeepLinks &deepLinks, SessionServices services, QObject *parent = nullptr, UpdaterFactory updaterFactory = {});
    ~KestrovaApp() override;

    // Everything that happens before the first frame: channel handler,
    // controller, link subscription, the launch link.
    void start();
    // After the first frame is on screen, so a check never slows the start.
    // Never called under the tests' harness.
    void startUpdater();
    // Tears down in a fixed order; afterwards no link navigates any more.
    void dispose();

    Router *router() const { return m_router; }
    SessionController *session() const override { return m_session; }
    // None before start.
    AppUpdater *updater() const override { return m_updater; }
    std::shared_ptr<VirtualCameraService> virtualCamera() const override;
    std::unique_ptr<QrCodeViewfinder> makeViewfinder() const override;
    const AppTheme &theme() const { return m_theme; }
    const QString &pendingRoute() const { return m_pendingRoute; }
    bool receiverRecommended() const;

    // Deep links: anything but kestrova://connect or a camera page's https
    // address, or a malformed pairing link, is dropped without a word.
    void handleLink(const QUrl &link);
    // The native USB pairing channel: "startUsbPairing" with {"uri": link}.
    MethodReply handleUsbPairingMethod(const MethodCall &call);
    // On every controller notification: a pairing the USB bridge delivered
    // opens the camera screen, once.
    void handleUsbPairing();
    // The one way into the camera screen for a pairing link.
    void navigateToPairing(const PairingInfo &info);

    // Called by the start-up screen when its animation has finished. `screen`
    // is the start-up screen: once it is gone, nothing navigates.
    Q_INVOKABLE void navigateAfterStartup(QObject *screen, const QString &pendingRoute);
    QCoro::Task<> navigateAfterStartupTask(QPointer<QObject> screen, QString pendingRoute);

    // The workspace start-up opens: the connection-method screen of the
    // preferred role, or straight into its default transport.
    static QString preferredRoute(LinkRole preferredRole, bool launchDirectly, LinkTransport defaultTransport);

Q_SIGNALS:
    void pendingRouteChanged();
    void sessionChanged();

private:
    void loadInitialLink();

    DeepLinks &m_deepLinks;
    Messenger &m_messenger;
    AppTheme m_theme;
    // Held from construction until start creates the controller with them.
    std::optional<SessionServices> m_services;
    SessionController *m_session = nullptr;
    UpdaterFactory m_updaterFactory;
    AppUpdater *m_updater = nullptr;
    Router *m_router = nullptr;
    QMetaObject::Connection m_linkSubscription;
    QMetaObject::Connection m_sessionListener;
    QString m_pendingRoute;
    bool m_disposed = false;
};
