// SPDX-License-Identifier: MIT
#include "kestrova_app.h"

#include "application/session_services.h"
#include "application/session_settings.h"
#include "data/platform/deep_links.h"
#include "data/platform/messenger.h"
#include "data/platform/settings_store.h"
#include "data/services/usb/usb_bridge_service.h"
#include "application/updates/app_updater.h"
#include "desktop_session_services.h"
#include "desktop_virtual_camera_host.h"
#include "domain/models/pairing_info.h"
#include "presentation/router.h"
#include "support/qt_printers.h"

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the app root through start-up, pairing links, the updater's life and the pairing
// channels, and reads the router to see where it ends up. startApp builds the root over a
// messenger, a virtual camera host and a settings file in a temporary folder, so stored values
// have to be written before it is called. The root then stays on /splash until the start-up task
// or a link moves it on. Links given directly, at launch or over a channel all lead to the camera
// routes.
const QString token = QStringLiteral("abcdefghijklmnopqrstuvwx");

// An empty transport leaves the parameter out altogether, which is a different case from sending
// an unknown one.
QString link(const QString &transport)
{
    QString text = QStringLiteral("kestrova://connect?host=192.168.1.20&port=8090&token=") + token;
    if (!transport.isEmpty())
        text += QStringLiteral("&transport=") + transport;
    return text;
}

// A root over a real controller whose settings live in a temporary file.
class KestrovaAppTest : public testing::Test {
protected:
    // Has to run before startApp opens the same file. QSettings writes its changes out when it is
    // destroyed, so the values are on disk on return. Keys that are not named keep what an earlier
    // call stored.
    void writeSettings(const QVariantMap &values)
    {
        QSettings file(settingsPath(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            file.setValue(it.key(), it.value());
    }

    // Builds and starts a root. A test that calls this in a loop resets app first, because the
    // call replaces deepLinks, on which the earlier root was built.
    KestrovaApp &startApp(
        std::optional<QUrl> launchLink = std::nullopt, KestrovaApp::UpdaterFactory updaterFactory = {})
    {
        deepLinks = std::make_unique<DeepLinks>(std::move(launchLink));
        SessionServices services = asTheDesktopProgram ? desktopSessionServices(messenger, virtualCameraHost)
                                                       : SessionServices(messenger, &virtualCameraHost);
        // Replaces whatever store the services came with, so what a test reads and saves stays in
        // the temporary file.
        services.settings = std::make_unique<SettingsStore>(settingsPath());
        app = std::make_unique<KestrovaApp>(*deepLinks, std::move(services), nullptr, std::move(updaterFactory));
        app->start();
        return *app;
    }

    QString settingsPath() const { return home.filePath(QStringLiteral("Kestrova.conf")); }

    // What the splash screen does once its animation has finished.
    void finishStartup(QObject &screen, const QString &pendingRoute = {})
    {
        // Runs the event loop until the task has ended, so the caller can check the route straight
        // away.
        QCoro::waitFor(app->navigateAfterStartupTask(&screen, pendingRoute));
    }

    MethodReply call(const QString &channel, const QString &method, const QVariant &arguments)
    {
        // Plays the platform's side of a channel. The wait ends with the reply, and the tests
        // check the route right after it.
        return QCoro::waitFor(messenger.send(channel, MethodCall(method, arguments)));
    }

    QTemporaryDir home;
    Messenger messenger;
    // The program's own virtual camera, as a build without its components has it.
    DesktopVirtualCameraHost virtualCameraHost;
    // The services as the desktop program makes them, or the app's own.
    bool asTheDesktopProgram = false;
    std::unique_ptr<DeepLinks> deepLinks;
    // Has to stay the last field: members are destroyed from the bottom up, so the root goes while
    // the links, messenger and camera host it was built on still exist.
    std::unique_ptr<KestrovaApp> app;
};

// The role picks the first part of the route; the transport adds the second only when
// launchDirectly is on. A receiver with usb therefore opens /receiver/usb with it and plain
// /receiver without it.
TEST_F(KestrovaAppTest, StartUpOpensThePreferredWorkspace)
{
    struct Case {
        const char *role;
        bool launchDirectly;
        const char *transport;
        const char *route;
    };
    const Case cases[] = {
        { "receiver", true, "usb", "/receiver/usb" },
        { "receiver", true, "wifi", "/receiver/wifi" },
        { "receiver", false, "usb", "/receiver" },
        { "receiver", false, "wifi", "/receiver" },
        { "camera", true, "usb", "/camera/usb" },
        { "camera", true, "wifi", "/camera/wifi" },
        { "camera", false, "usb", "/camera" },
        { "camera", false, "wifi", "/camera" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.route);
        // All three keys are written every time, because the settings file is shared by the whole
        // loop.
        writeSettings({ { "preferredRole", c.role }, { "launchDirectly", c.launchDirectly },
            { "defaultTransport", c.transport } });
        startApp();
        EXPECT_EQ(app->router()->path(), "/splash");
        // A bare QObject is enough, as the task takes the screen as nothing more than that.
        QObject splash;
        finishStartup(splash);
        EXPECT_EQ(app->router()->path(), c.route);
        EXPECT_EQ(app->router()->depth(), 1) << "start-up replaces the start-up screen";
        app.reset();
    }
}

// No settings file exists here, so this shows the defaults of the app's own services: the camera
// role, without a direct launch into a transport.
TEST_F(KestrovaAppTest, WithNothingSavedStartUpOpensTheCameraMethods)
{
    startApp();
    QObject splash;
    finishStartup(splash);
    EXPECT_EQ(app->router()->path(), "/camera");
    EXPECT_FALSE(app->receiverRecommended());
}

// A computer is where the picture is wanted: the desktop program opens the
// receiver where no usable role is stored, and keeps a stored one.
TEST_F(KestrovaAppTest, OnTheDesktopAFreshInstallOpensTheReceiver)
{
    asTheDesktopProgram = true;
    struct Case {
        const char *stored;
        LinkRole role;
        const char *route;
    };
    // The entry with nothing stored has to stay first, because the settings file outlives each
    // case. Stored roles are matched exactly: Camera with a capital is as unusable as phone, and
    // both give the receiver.
    const Case cases[] = {
        { nullptr, LinkRole::receiver, "/receiver" },
        { "camera", LinkRole::camera, "/camera" },
        { "receiver", LinkRole::receiver, "/receiver" },
        { "Camera", LinkRole::receiver, "/receiver" },
        { "phone", LinkRole::receiver, "/receiver" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "nothing stored");
        if (c.stored)
            writeSettings({ { "preferredRole", c.stored } });
        startApp();
        QObject splash;
        finishStartup(splash);
        EXPECT_EQ(app->router()->path(), c.route);
        EXPECT_EQ(app->session()->settings().preferredRole(), c.role);
        EXPECT_EQ(app->receiverRecommended(), c.role == LinkRole::receiver);
        // The root and its store are gone before the file is read back, so a default saved as late
        // as shutdown would be seen too.
        app.reset();
        // The default is never written: the stored text stays as it was.
        QSettings file(settingsPath(), QSettings::IniFormat);
        EXPECT_EQ(file.value(QStringLiteral("preferredRole")), c.stored ? QVariant(c.stored) : QVariant());
    }
}

TEST_F(KestrovaAppTest, APairingLinkDuringTheStartUpAnimationWinsAndStartUpDoesNotNavigateAgain)
{
    writeSettings({ { "preferredRole", "receiver" } });
    startApp();
    QObject splash;
    // QCoro tasks begin running when they are called, so start-up is already under way, but not
    // finished, when the link comes in.
    auto startup = app->navigateAfterStartupTask(&splash, {});
    QSignalSpy replaced(app->router(), &Router::replaced);

    app->handleLink(QUrl(link("usb")));
    EXPECT_EQ(app->router()->path(), "/camera/usb");
    // The route is also kept as pending for the start-up that has yet to finish.
    EXPECT_EQ(app->pendingRoute(), "/camera/usb");

    QCoro::waitFor(std::move(startup));
    EXPECT_EQ(app->router()->path(), "/camera/usb");
    // The one replacement is the link's. The path alone could not show a second navigation to the
    // same route.
    EXPECT_EQ(replaced.count(), 1);
}

TEST_F(KestrovaAppTest, AStartUpScreenBuiltAfterALinkOpensThePendingRoute)
{
    writeSettings({ { "preferredRole", "receiver" } });
    startApp();
    QObject splash;
    // The pending route is handed to the new screen and wins over the stored receiver role.
    finishStartup(splash, QStringLiteral("/camera/wifi"));
    EXPECT_EQ(app->router()->path(), "/camera/wifi");
}

TEST_F(KestrovaAppTest, AStartUpScreenThatIsGoneDoesNotNavigate)
{
    startApp();
    auto splash = std::make_unique<QObject>();
    auto startup = app->navigateAfterStartupTask(splash.get(), {});
    // The screen dies while its task is still waiting, so the task has to notice this before it
    // navigates.
    splash.reset();
    QCoro::waitFor(std::move(startup));
    EXPECT_EQ(app->router()->path(), "/splash");
}

TEST_F(KestrovaAppTest, DeepLinksOpenTheCameraRouteOfTheirTransportAndOthersAreDropped)
{
    startApp();
    struct Case {
        QString link;
        const char *route;
    };
    // A missing or unknown transport falls back to wifi, while a port that is 0 or missing, or a
    // token that is too short, drops the whole link. Of the web addresses, the one accepted is
    // https with the bare root path and the token in the fragment; the same address with http or
    // with /docs is dropped.
    const Case cases[] = {
        { link("usb"), "/camera/usb" },
        { link("wifi"), "/camera/wifi" },
        { link({}), "/camera/wifi" },
        { link("bluetooth"), "/camera/wifi" },
        // The receiver's camera page address pairs too (given on the command line).
        { QStringLiteral("https://192.168.1.20:8091/#token=") + token + QStringLiteral("&quality=720p30&port=8090"),
            "/camera/wifi" },
        // Dropped: another scheme or host, or a link that does not parse.
        { QStringLiteral("https://connect?host=192.168.1.20&port=8090&token=") + token, nullptr },
        { QStringLiteral("https://192.168.1.20:8091/"), nullptr },
        { QStringLiteral("https://192.168.1.20:8091/docs#token=") + token, nullptr },
        { QStringLiteral("http://192.168.1.20:8091/#token=") + token, nullptr },
        { QStringLiteral("https://192.168.1.20:8091/#token=") + token + QStringLiteral("&port=0"), nullptr },
        { QStringLiteral("kestrova://join?host=192.168.1.20&port=8090&token=") + token, nullptr },
        { QStringLiteral("kestrova://connect?host=192.168.1.20&token=") + token, nullptr },
        { QStringLiteral("kestrova://connect?host=192.168.1.20&port=8090&token=short"), nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        // Starting from / makes a dropped link visible as an unchanged path; otherwise the route
        // of the case before would still be there.
        app->router()->go(QStringLiteral("/"));
        app->handleLink(QUrl(c.link));
        EXPECT_EQ(app->router()->path(), c.route ? QString::fromLatin1(c.route) : QStringLiteral("/"));
    }
}

TEST_F(KestrovaAppTest, TheSenderScreenGetsTheParsedPairing)
{
    startApp();
    app->handleLink(QUrl(link("usb")));
    const QVariantMap arguments = app->router()->arguments();
    EXPECT_EQ(arguments.value("transport").toString(), "usb");
    const QVariant pairing = arguments.value("pairing");
    // Checked before the cast below, which would read the stored bytes as a PairingInfo whatever
    // their type.
    ASSERT_EQ(pairing.metaType(), QMetaType::fromType<PairingInfo>());
    EXPECT_EQ(*static_cast<const PairingInfo *>(pairing.constData()), PairingInfo::parse(link("usb")));

    // From the page's address: the app signalling port, not the page's.
    app->handleLink(QUrl(QStringLiteral("https://192.168.1.20:8091/#token=") + token));
    // The address is on port 8091 and its fragment names no port, so the pairing gets 8090. With
    // no transport given either, it is wifi.
    const QVariant fromPage = app->router()->arguments().value("pairing");
    ASSERT_EQ(fromPage.metaType(), QMetaType::fromType<PairingInfo>());
    EXPECT_EQ(*static_cast<const PairingInfo *>(fromPage.constData()),
        PairingInfo(QStringLiteral("192.168.1.20"), 8090, token, LinkTransport::wifi));
}

TEST_F(KestrovaAppTest, TheLaunchLinkIsTakenAfterStart)
{
    startApp(QUrl(link("usb")));
    EXPECT_EQ(app->router()->path(), "/splash");
    // The launch link is taken on a later turn of the event loop and not inside start(), so the
    // path is still /splash above and the spy is attached in time.
    QSignalSpy replaced(app->router(), &Router::replaced);
    ASSERT_TRUE(replaced.wait());
    EXPECT_EQ(app->router()->path(), "/camera/usb");
}

TEST_F(KestrovaAppTest, AfterDisposeNoLinkNavigates)
{
    startApp();
    app->dispose();
    app->handleLink(QUrl(link("usb")));
    EXPECT_EQ(app->router()->path(), "/splash");
    // Dispose also takes the root's handler off the channel, so the platform cannot reach it that
    // way either.
    EXPECT_FALSE(messenger.hasHandler(KestrovaApp::usbPairingChannel));
}

// Counts what the root asks of its updater.
class CountingUpdater : public AppUpdater {
public:
    using AppUpdater::AppUpdater;
    UpdateMechanism mechanism() const override { return UpdateMechanism::linuxPackage; }
    UpdatePhase phase() const override { return UpdatePhase::idle; }
    std::optional<QString> message() const override { return std::nullopt; }
    QCoro::Task<> checkNow() override { co_return; }
    QCoro::Task<> restartIntoUpdate() override { co_return; }
    // A QCoro task runs up to its first suspension when called, so the count has gone up by the
    // time this returns, without an event loop.
    QCoro::Task<> start() override
    {
        ++starts;
        co_return;
    }
    void dispose() override { ++disposals; }

    int starts = 0;
    int disposals = 0;
};

TEST_F(KestrovaAppTest, TheRootMakesOneUpdaterStartsItOnRequestAndDisposesIt)
{
    CountingUpdater *updater = nullptr;
    std::function<QCoro::Task<>()> stopSession;
    // The factory receives the function that stops the session and the parent for the updater. A
    // second call would find updater already set and fail the first expectation.
    startApp(std::nullopt, [&](std::function<QCoro::Task<>()> stop, QObject *parent) -> AppUpdater * {
        EXPECT_EQ(updater, nullptr);
        stopSession = std::move(stop);
        updater = new CountingUpdater(parent);
        return updater;
    });
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(app->updater(), updater);
    // Started only when the window says its first frame is up.
    EXPECT_EQ(updater->starts, 0);
    // The root builds the updater during start-up but leaves it idle until this call.
    app->startUpdater();
    EXPECT_EQ(updater->starts, 1);
    // The stop the updater was given is the controller's: it ends at once
    // when nothing runs.
    QCoro::waitFor(stopSession());
    app->dispose();
    // The counter is read after dispose, so the updater has to outlive that call; it is told to
    // stop and not deleted there.
    EXPECT_EQ(updater->disposals, 1);
    app->startUpdater();
    // A request to start that comes after dispose is ignored, so the count stays at 1.
    EXPECT_EQ(updater->starts, 1);
}

TEST_F(KestrovaAppTest, TheUsbPairingChannel)
{
    startApp();
    struct Case {
        const char *name;
        QString method;
        QVariant arguments;
        MethodReply::Kind reply;
        const char *route;
    };
    // Missing data and wrong data are answered differently. Without arguments or without a uri,
    // the call succeeds and does nothing, as it does for another method or a link that does not
    // parse. A bare string in place of the map, or a number as the uri, gets an error. Only a link
    // that parses moves the router.
    const Case cases[] = {
        { "another method", "stopUsbPairing", QVariantMap { { "uri", link("usb") } }, MethodReply::Kind::success,
            nullptr },
        { "no arguments", "startUsbPairing", QVariant(), MethodReply::Kind::success, nullptr },
        { "no uri", "startUsbPairing", QVariantMap { { "other", 1 } }, MethodReply::Kind::success, nullptr },
        { "arguments not a map", "startUsbPairing", QVariant(link("usb")), MethodReply::Kind::error, nullptr },
        { "uri not text", "startUsbPairing", QVariantMap { { "uri", 42 } }, MethodReply::Kind::error, nullptr },
        { "malformed link", "startUsbPairing", QVariantMap { { "uri", QStringLiteral("kestrova://connect") } },
            MethodReply::Kind::success, nullptr },
        { "usb link", "startUsbPairing", QVariantMap { { "uri", link("usb") } }, MethodReply::Kind::success,
            "/camera/usb" },
        { "wifi link", "startUsbPairing", QVariantMap { { "uri", link("wifi") } }, MethodReply::Kind::success,
            "/camera/wifi" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app->router()->go(QStringLiteral("/"));
        const MethodReply reply = call(KestrovaApp::usbPairingChannel, c.method, c.arguments);
        EXPECT_EQ(reply.kind(), c.reply);
        // Success carries no value, whether or not a screen was opened.
        if (reply.isSuccess()) {
            EXPECT_TRUE(reply.value().isNull());
        }
        EXPECT_EQ(app->router()->path(), c.route ? QString::fromLatin1(c.route) : QStringLiteral("/"));
    }
}

TEST_F(KestrovaAppTest, APairingDeliveredOverTheUsbBridgeOpensTheCameraScreenOnce)
{
    startApp();
    QObject splash;
    finishStartup(splash);
    QSignalSpy replaced(app->router(), &Router::replaced);

    // This call comes in on the USB bridge's own channel and not on the root's pairing channel
    // used above.
    const MethodReply reply = call(
        UsbBridgeService::channelName, QStringLiteral("startUsbPairing"), QVariantMap { { "uri", link("usb") } });
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_EQ(app->router()->path(), "/camera/usb");
    // More than one replacement would mean that the same pairing had been opened twice.
    EXPECT_EQ(replaced.count(), 1);

    // Later notifications find nothing pending.
    app->router()->go(QStringLiteral("/"));
    // Both changes make the session notify its listeners. Were the pairing still pending, one of
    // them would open the camera screen again.
    QCoro::waitFor(app->session()->settings().setLaunchDirectly(true));
    QCoro::waitFor(app->session()->settings().setPreferredRole(LinkRole::receiver));
    EXPECT_EQ(app->router()->path(), "/");
    // The second replacement is the move to / above; the two settings add none.
    EXPECT_EQ(replaced.count(), 2);
    EXPECT_TRUE(app->receiverRecommended()) << "the home screen follows the changed role";
}

} // namespace
