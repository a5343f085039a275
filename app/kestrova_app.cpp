// SPDX-License-Identifier: MIT
#include "kestrova_app.h"

#include "application/session_settings.h"
#include "application/updates/platform_updater.h"
#include "core/utils/run_detached.h"
#include "data/platform/deep_links.h"
#include "data/platform/messenger.h"
#include "data/services/qr/camera_qr_viewfinder.h"
#include "domain/errors/format_error.h"
#include "domain/models/pairing_info.h"
#include "presentation/router.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

QVariantMap senderArguments(const QVariant &extra, LinkTransport transport)
{
    return { { QStringLiteral("pairing"), extra }, { QStringLiteral("transport"), linkTransportName(transport) } };
}

QVariantMap receiverArguments(LinkTransport transport)
{
    return { { QStringLiteral("transport"), linkTransportName(transport) } };
}

} // namespace

KestrovaApp::KestrovaApp(DeepLinks &deepLinks, SessionServices services, QObject *parent, UpdaterFactory updaterFactory)
    : QObject(parent),
      m_deepLinks(deepLinks),
      m_messenger(*services.messenger),
      m_theme(AppTheme::getTheme(std::nullopt))
{
    const QString home = QStringLiteral("HomeScreen");
    std::vector<Router::Route> routes {
        { initialLocation, QStringLiteral("SplashScreen"),
            [this](const QVariant &) {
                return QVariantMap { { QStringLiteral("pendingRoute"), m_pendingRoute } };
            } },
        { QStringLiteral("/"), home, {} },
        { QStringLiteral("/home"), home, {} },
        { QStringLiteral("/camera"), QStringLiteral("CameraMethodScreen"), {} },
        { QStringLiteral("/camera/wifi"), QStringLiteral("SenderScreen"),
            [](const QVariant &extra) { return senderArguments(extra, LinkTransport::wifi); } },
        { QStringLiteral("/camera/usb"), QStringLiteral("SenderScreen"),
            [](const QVariant &extra) { return senderArguments(extra, LinkTransport::usb); } },
        { QStringLiteral("/receiver"), QStringLiteral("ReceiverMethodScreen"), {} },
        { QStringLiteral("/receiver/wifi"), QStringLiteral("ReceiverScreen"),
            [](const QVariant &) { return receiverArguments(LinkTransport::wifi); } },
        { QStringLiteral("/receiver/usb"), QStringLiteral("ReceiverScreen"),
            [](const QVariant &) { return receiverArguments(LinkTransport::usb); } },
        { QStringLiteral("/settings"), QStringLiteral("SettingsScreen"), {} },
        { QStringLiteral("/help"), QStringLiteral("HelpScreen"), {} },
    };
    m_router = new Router(std::move(routes), initialLocation, this);
    m_services = std::move(services);
    m_updaterFactory = updaterFactory ? std::move(updaterFactory)
                                      : [](std::function<QCoro::Task<>()> stop, QObject *owner) -> AppUpdater * {
        return PlatformUpdater::forCurrentPlatform(std::move(stop), owner);
    };
}

std::shared_ptr<VirtualCameraService> KestrovaApp::virtualCamera() const
{
    return m_session ? m_session->virtualCameraService() : nullptr;
}

std::unique_ptr<QrCodeViewfinder> KestrovaApp::makeViewfinder() const
{
    return std::make_unique<CameraQrViewfinder>();
}

KestrovaApp::~KestrovaApp()
{
    dispose();
}

void KestrovaApp::start()
{
    if (m_session || m_disposed)
        return;
    m_messenger.setHandler(usbPairingChannel,
        [this](MethodCall call) -> QCoro::Task<MethodReply> { co_return handleUsbPairingMethod(call); });
    m_session = new SessionController(std::move(*m_services), this);
    m_services.reset();
    m_sessionListener = connect(m_session, &SessionController::changed, this, [this] {
        handleUsbPairing();
        Q_EMIT sessionChanged();
    });
    m_linkSubscription = connect(&m_deepLinks, &DeepLinks::linkReceived, this, &KestrovaApp::handleLink);
    // The launch link is taken after start returns, as a link arriving later would be.
    QTimer::singleShot(0, this, &KestrovaApp::loadInitialLink);
    SessionController *session = m_session;
    m_updater = m_updaterFactory([session]() -> QCoro::Task<> { return session->stop(); }, this);
}

void KestrovaApp::startUpdater()
{
    if (m_updater && !m_disposed)
        runDetached(m_updater->start(), "starting the updater");
}

void KestrovaApp::loadInitialLink()
{
    if (const auto &link = m_deepLinks.initialLink())
        handleLink(*link);
}

void KestrovaApp::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_sessionListener)
        disconnect(m_sessionListener);
    if (m_updater)
        m_updater->dispose();
    if (m_linkSubscription)
        disconnect(m_linkSubscription);
    m_router->dispose();
    if (m_session) {
        m_messenger.setHandler(usbPairingChannel, {});
        m_session->dispose();
    }
}

void KestrovaApp::handleLink(const QUrl &link)
{
    // A receiver's camera page address pairs too, when given on the command
    // line; whether an https address is one, the parser decides.
    const bool appLink = link.scheme() == DeepLinks::scheme && link.host() == QLatin1String("connect");
    if (!appLink && link.scheme() != QLatin1String("https"))
        return;
    try {
        navigateToPairing(PairingInfo::parse(link.toString(QUrl::FullyEncoded)));
    } catch (const FormatError &) {
        // A deep link can come from any web page; a broken one is ignored.
    }
}

MethodReply KestrovaApp::handleUsbPairingMethod(const MethodCall &call)
{
    if (call.method() != QLatin1String("startUsbPairing"))
        return MethodReply::success();
    const QVariant &arguments = call.arguments();
    if (arguments.isNull())
        return MethodReply::success();
    if (arguments.typeId() != QMetaType::QVariantMap)
        return MethodReply::error(QStringLiteral("bad_arguments"), QStringLiteral("The arguments are not a map."));
    const QVariant uri = arguments.toMap().value(QStringLiteral("uri"));
    if (uri.isNull())
        return MethodReply::success();
    if (uri.typeId() != QMetaType::QString)
        return MethodReply::error(QStringLiteral("bad_arguments"), QStringLiteral("\"uri\" is not text."));
    // The link holds the token and, when hostile, anything at all: the log
    // names only the receiver it points at.
    try {
        const PairingInfo pairing = PairingInfo::parse(uri.toString());
        qInfo().noquote() << "Kestrova USB pairing received for" << pairing.hostAndPort();
        navigateToPairing(pairing);
    } catch (const FormatError &) {
        qWarning("Kestrova USB pairing URI rejected");
    }
    return MethodReply::success();
}

void KestrovaApp::handleUsbPairing()
{
    if (const auto pairing = m_session->takePendingPairing())
        navigateToPairing(*pairing);
}

void KestrovaApp::navigateToPairing(const PairingInfo &info)
{
    if (m_disposed)
        return;
    const QString route
        = info.transport() == LinkTransport::usb ? QStringLiteral("/camera/usb") : QStringLiteral("/camera/wifi");
    if (m_pendingRoute != route) {
        m_pendingRoute = route;
        Q_EMIT pendingRouteChanged();
    }
    qInfo().noquote() << "Kestrova pairing link opens" << route;
    m_router->go(route, QVariant::fromValue(info));
}

void KestrovaApp::navigateAfterStartup(QObject *screen, const QString &pendingRoute)
{
    navigateAfterStartupTask(screen, pendingRoute);
}

QCoro::Task<> KestrovaApp::navigateAfterStartupTask(QPointer<QObject> screen, QString pendingRoute)
{
    QPointer<KestrovaApp> self(this);
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(200ms);
    co_await pause;
    if (!self || !screen || m_disposed)
        co_return;
    // Read once: the start-up screen does not follow later changes.
    QPointer<SessionController> session(m_session);
    if (!session)
        co_return;
    // If loading the settings fails, the brand stays on screen: there is no
    // preference to open.
    try {
        co_await session->ready();
    } catch (const std::exception &error) {
        qWarning().noquote() << "Kestrova start-up stopped: the settings could not be loaded:" << error.what();
        co_return;
    }
    if (!self || !screen || !session || m_disposed)
        co_return;
    // A pairing link may already have left the start-up screen.
    if (m_router->path() != initialLocation)
        co_return;
    const QString target = !pendingRoute.isEmpty()
        ? pendingRoute
        : preferredRoute(session->settings().preferredRole(), session->settings().launchDirectly(),
            session->settings().defaultTransport());
    m_router->go(target);
}

bool KestrovaApp::receiverRecommended() const
{
    return m_session && m_session->settings().preferredRole() == LinkRole::receiver;
}

QString KestrovaApp::preferredRoute(LinkRole preferredRole, bool launchDirectly, LinkTransport defaultTransport)
{
    const QString roleWord
        = preferredRole == LinkRole::receiver ? QStringLiteral("receiver") : QStringLiteral("camera");
    if (launchDirectly)
        return QStringLiteral("/%1/%2").arg(roleWord, linkTransportName(defaultTransport));
    return QLatin1Char('/') + roleWord;
}
