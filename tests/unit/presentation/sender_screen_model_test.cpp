// SPDX-License-Identifier: MIT
#include "presentation/sender_screen_model.h"

#include "core/utils/completer.h"
#include "data/services/qr/qr_code_viewfinder.h"
#include "data/platform/permissions.h"
#include "domain/models/link_statuses.h"
#include "presentation/camera_blackout.h"
#include "support/manual_clock.h"
#include "unit/application/session_flow_fixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using namespace std::chrono_literals;

const PairingInfo wifiLink(QStringLiteral("192.168.1.20"), 8090, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA"),
    LinkTransport::wifi, QStringLiteral("720p30"));
const PairingInfo usbLink(
    QStringLiteral("127.0.0.1"), 27383, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAA"), LinkTransport::usb);

// Holds the camera prompt open until the test answers it, so a start stays in
// flight.
class HeldPermissions : public Permissions {
public:
    QCoro::Task<bool> requestCamera() override
    {
        const std::shared_ptr<Completer> held = answer;
        co_await held->wait();
        co_return true;
    }
    QCoro::Task<bool> requestMicrophone() override { co_return true; }
    std::shared_ptr<Completer> answer = std::make_shared<Completer>();
};

// A camera that reads whatever the test holds up to it; its opening and
// closing go to the session's log, so their order against the session's own
// camera shows.
class HeldUpViewfinder : public QrCodeViewfinder {
public:
    explicit HeldUpViewfinder(QStringList &log) : m_log(log) { }
    void setListener(QrCodeViewfinderListener *listener) override { m_listener = listener; }
    void setVideoSink(QVideoSink *) override { }
    State state() const override { return m_state; }
    void start() override
    {
        m_log.append(QStringLiteral("viewfinder.start"));
        setState(State::opening);
        setState(opens ? State::running : State::unavailable);
    }
    QCoro::Task<> stop() override
    {
        m_log.append(QStringLiteral("viewfinder.stop"));
        setState(State::off);
        co_return;
    }
    void holdUp(const QString &text) { m_listener->onQrCodeRead(text); }

    bool opens = true;

private:
    void setState(State state)
    {
        m_state = state;
        m_listener->onViewfinderStateChanged();
    }
    QStringList &m_log;
    QrCodeViewfinderListener *m_listener = nullptr;
    State m_state = State::off;
};

class SenderScreenModelTest : public SessionFlowTest {
protected:
    SenderScreenModel &model(const QString &transport, std::optional<PairingInfo> pairing = std::nullopt)
    {
        SenderScreenModel::forgetReportedError();
        screen = std::make_unique<SenderScreenModel>();
        screen->blackout()->setClock(clock);
        screen->setTransportName(transport);
        if (pairing)
            screen->setPairingValue(QVariant::fromValue(*pairing));
        screen->setController(controller.get());
        errors = std::make_unique<QSignalSpy>(screen.get(), &SenderScreenModel::statusErrorReported);
        confirmations = std::make_unique<QSignalSpy>(screen.get(), &SenderScreenModel::confirmationRequested);
        return *screen;
    }

    // Sending is on and the camera prompt waits for the returned answer.
    std::shared_ptr<Completer> startWithCameraPromptHeld()
    {
        store(QStringLiteral("sendVideoEnabled"), true);
        auto held = std::make_unique<HeldPermissions>();
        std::shared_ptr<Completer> answer = held->answer;
        startFlows([&](SessionServices &services) { services.permissions = std::move(held); });
        return answer;
    }

    HeldUpViewfinder &viewfinder(bool opens = true)
    {
        auto owned = std::make_unique<HeldUpViewfinder>(log);
        owned->opens = opens;
        HeldUpViewfinder &held = *owned;
        screen->setViewfinder(std::move(owned));
        return held;
    }

    int joins() const { return static_cast<int>(log.filter(QStringLiteral("signaling.join")).size()); }

    ManualClock clock;
    std::unique_ptr<SenderScreenModel> screen;
    std::unique_ptr<QSignalSpy> errors;
    std::unique_ptr<QSignalSpy> confirmations;
};

TEST_F(SenderScreenModelTest, TheViewFollowsTheStatusTheLinkAndTheTransport)
{
    startFlows();
    struct Case {
        LinkStatus status;
        std::optional<PairingInfo> pairing;
        const char *transport;
        const char *view;
    };
    const LinkStatus receiverWaiting = LinkStatuses::receiverScanTheCode;
    const Case cases[] = {
        { LinkStatuses::cameraStarting, std::nullopt, "wifi", "workspace" },
        { LinkStatuses::cameraLive, wifiLink, "usb", "workspace" },
        { LinkStatuses::cameraPermissionDenied, std::nullopt, "wifi", "workspace" },
        { LinkStatuses::ready, wifiLink, "wifi", "progress" },
        { LinkStatuses::ready, usbLink, "usb", "progress" },
        { receiverWaiting, wifiLink, "wifi", "progress" },
        { LinkStatuses::ready, std::nullopt, "usb", "usbWaiting" },
        { receiverWaiting, std::nullopt, "usb", "usbWaiting" },
        { LinkStatuses::ready, std::nullopt, "wifi", "scanner" },
        { receiverWaiting, std::nullopt, "wifi", "scanner" },
    };
    for (const Case &c : cases) {
        SenderScreenModel &m = model(QString::fromLatin1(c.transport), c.pairing);
        controller->setSessionState(c.status, std::nullopt);
        EXPECT_EQ(m.view(), QString::fromLatin1(c.view)) << c.status.message().toStdString() << " " << c.transport;
    }
}

TEST_F(SenderScreenModelTest, ATypedLinkStartsAtOnceAndABadOneSaysWhy)
{
    const std::shared_ptr<Completer> answer = startWithCameraPromptHeld();
    SenderScreenModel &m = model(QStringLiteral("wifi"));

    m.connectLink(QStringLiteral("   "));
    EXPECT_EQ(joins(), 0);
    EXPECT_EQ(m.error(), QString());

    m.connectLink(QStringLiteral("hello"));
    EXPECT_EQ(m.error(), QStringLiteral("This is not a Kestrova pairing code."));
    m.connectLink(QStringLiteral("kestrova://connect?host=192.168.1.20&token=AAAAAAAAAAAAAAAAAAAAAAAA"));
    EXPECT_EQ(m.error(), QStringLiteral("The pairing code is incomplete."));
    EXPECT_EQ(joins(), 0);

    // A typed link needs no confirmation; a second one while it starts is ignored.
    m.connectLink(QStringLiteral("  ") + wifiLink.uriText());
    EXPECT_TRUE(m.isBusy());
    m.connectLink(wifiLink.uriText());
    answer->complete();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isBusy(); }));
    EXPECT_EQ(joins(), 1);
    EXPECT_EQ(confirmations->size(), 0);
    EXPECT_EQ(m.error(), QString());
    EXPECT_EQ(m.view(), QStringLiteral("workspace"));
}

TEST_F(SenderScreenModelTest, AScannedCodeIsTakenOnceLikeATypedLinkAfterTheScanningCameraLetsGo)
{
    const std::shared_ptr<Completer> answer = startWithCameraPromptHeld();
    SenderScreenModel &m = model(QStringLiteral("wifi"));
    HeldUpViewfinder &camera = viewfinder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.isScanning(); }));
    log.clear();

    // Every frame reads the code again: one error, however many frames.
    camera.holdUp(QStringLiteral("https://example.test/menu"));
    EXPECT_EQ(m.error(), QStringLiteral("This is not a Kestrova pairing code."));
    QSignalSpy changes(&m, &SenderScreenModel::changed);
    camera.holdUp(QStringLiteral("https://example.test/menu"));
    EXPECT_EQ(changes.size(), 0);

    camera.holdUp(wifiLink.uriText());
    EXPECT_TRUE(m.isBusy());
    EXPECT_FALSE(m.isScanning());
    camera.holdUp(wifiLink.uriText());
    answer->complete();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isBusy(); }));
    EXPECT_EQ(joins(), 1);
    EXPECT_EQ(confirmations->size(), 0);
    EXPECT_EQ(m.view(), QStringLiteral("workspace"));
    // The session's camera opens only once the scanning one is closed, and
    // the scanning one stays closed through the session.
    const qsizetype stopped = log.indexOf(QStringLiteral("viewfinder.stop"));
    const qsizetype opened = log.indexOf(QStringLiteral("webRtc.openCamera(720p30)"));
    ASSERT_GE(stopped, 0);
    ASSERT_GT(opened, stopped) << qPrintable(log.join(QLatin1Char('\n')));
    EXPECT_EQ(log.lastIndexOf(QStringLiteral("viewfinder.start")), -1);

    // Back to pairing: the camera scans again, and the same code counts anew.
    m.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.isScanning(); }));
    EXPECT_EQ(m.view(), QStringLiteral("scanner"));
    camera.holdUp(QStringLiteral("https://example.test/menu"));
    EXPECT_EQ(m.error(), QStringLiteral("This is not a Kestrova pairing code."));
}

// The code a receiver shows first is its camera page's address; read by this
// camera it joins the receiver's app port as the app link does.
TEST_F(SenderScreenModelTest, TheReceiversCameraPageAddressPairsLikeItsAppLink)
{
    const std::shared_ptr<Completer> answer = startWithCameraPromptHeld();
    SenderScreenModel &m = model(QStringLiteral("wifi"));
    HeldUpViewfinder &camera = viewfinder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.isScanning(); }));

    camera.holdUp(QStringLiteral("https://192.168.1.20:8091/#token=AAAAAAAAAAAAAAAAAAAAAAAA&quality=720p30&port=8090"));
    EXPECT_TRUE(m.isBusy());
    answer->complete();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isBusy(); }));
    EXPECT_EQ(m.error(), QString());
    EXPECT_EQ(joins(), 1);
    EXPECT_EQ(controller->pairing(), wifiLink);
    EXPECT_EQ(confirmations->size(), 0);
}

TEST_F(SenderScreenModelTest, TheScanningCameraRunsOnlyInThePairingViewAndSaysWhenThereIsNone)
{
    startFlows();
    SenderScreenModel &m = model(QStringLiteral("usb"));
    HeldUpViewfinder &camera = viewfinder();
    m.setTransportName(QStringLiteral("wifi"));
    // A link that arrives in the same turn (QML sets it after the app)
    // keeps the camera shut.
    m.setPairingValue(QVariant::fromValue(wifiLink));
    QTest::qWait(20);
    EXPECT_EQ(camera.state(), QrCodeViewfinder::State::off);
    EXPECT_FALSE(log.contains(QStringLiteral("viewfinder.start")));

    m.setPairingValue({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.isScanning(); }));
    EXPECT_EQ(m.scanHint(), QStringLiteral("Hold the pairing code from Kestrova Receiver up to this camera."));
    m.setTransportName(QStringLiteral("usb"));
    EXPECT_EQ(camera.state(), QrCodeViewfinder::State::off);
    m.setTransportName(QStringLiteral("wifi"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.isScanning(); }));
    m.setShown(false); // another page over this one
    EXPECT_EQ(camera.state(), QrCodeViewfinder::State::off);

    SenderScreenModel &without = model(QStringLiteral("wifi"));
    viewfinder(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(QStringLiteral("viewfinder.start")) == 2; }));
    EXPECT_FALSE(without.isScanning());
    EXPECT_EQ(without.scanHint(), QStringLiteral("No camera found: enter the pairing link instead."));
}

TEST_F(SenderScreenModelTest, AHandedOverWifiLinkAsksFirstAndStartsOnceOnYes)
{
    store(QStringLiteral("sendVideoEnabled"), true);
    startFlows();
    SenderScreenModel &m = model(QStringLiteral("wifi"), wifiLink);
    m.handOver();
    ASSERT_EQ(confirmations->size(), 1);
    EXPECT_EQ(confirmations->at(0).at(0).toString(), QStringLiteral("Connect to Camera?"));
    EXPECT_EQ(confirmations->at(0).at(1).toString(),
        QStringLiteral("Do you want to connect to 192.168.1.20:8090 and start sharing your camera and microphone?"));
    EXPECT_EQ(confirmations->at(0).at(2).toString(), QStringLiteral("Connect to 192.168.1.20 and start camera"));

    m.confirm(false);
    EXPECT_EQ(joins(), 0);
    EXPECT_EQ(m.view(), QStringLiteral("progress"));
    m.confirm(true); // nothing is waiting for an answer any more
    EXPECT_EQ(joins(), 0);

    m.handOver();
    m.confirm(true);
    m.confirm(true); // a double click
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isBusy(); }));
    EXPECT_EQ(joins(), 1);
    EXPECT_EQ(m.view(), QStringLiteral("workspace"));
}

TEST_F(SenderScreenModelTest, AHandedOverUsbLinkStartsWithoutAsking)
{
    store(QStringLiteral("sendVideoEnabled"), true);
    startFlows();
    SenderScreenModel &m = model(QStringLiteral("usb"), usbLink);
    m.handOver();
    EXPECT_EQ(confirmations->size(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.isBusy(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("permissions.camera")));
    EXPECT_EQ(m.view(), QStringLiteral("workspace"));
}

TEST_F(SenderScreenModelTest, AFailureIsAnnouncedOnceAndItsBannerOffersTheWayOn)
{
    startFlows();
    SenderScreenModel &m = model(QStringLiteral("wifi"));
    controller->setSessionState(LinkStatuses::cameraPermissionDenied, wifiLink);
    controller->setSessionState(LinkStatuses::cameraPermissionDenied, wifiLink); // a rebuild
    ASSERT_EQ(errors->size(), 1);
    EXPECT_EQ(errors->at(0).at(0).toString(), LinkMessages::permissionsRequired);
    EXPECT_TRUE(m.isFailed());
    EXPECT_EQ(m.bannerAction(), QStringLiteral("Open Settings"));

    // A different failure replaces it; the same one after another status comes again.
    controller->setSessionState(LinkStatuses::cameraSendDisabled, wifiLink);
    EXPECT_EQ(m.bannerAction(), QStringLiteral("Pair again"));
    controller->setSessionState(LinkStatuses::cameraStarting, wifiLink);
    controller->setSessionState(LinkStatuses::cameraSendDisabled, wifiLink);
    EXPECT_EQ(errors->size(), 3);

    // The record outlives the screen: a new one does not announce it again.
    screen = std::make_unique<SenderScreenModel>();
    QSignalSpy again(screen.get(), &SenderScreenModel::statusErrorReported);
    screen->setController(controller.get());
    EXPECT_EQ(again.size(), 0);
}

TEST_F(SenderScreenModelTest, PairAgainStopsAndClearsTheErrorAndTheWorkspaceRestsAfterAMinute)
{
    startFlows();
    SenderScreenModel &m = model(QStringLiteral("wifi"));
    m.connectLink(QStringLiteral("nonsense"));
    controller->setSessionState(LinkStatuses::cameraLive, wifiLink);
    EXPECT_EQ(m.view(), QStringLiteral("workspace"));
    clock.advance(60s);
    EXPECT_TRUE(m.blackout()->isActive());

    m.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.view() == QLatin1String("scanner"); }));
    EXPECT_EQ(m.error(), QString());
    EXPECT_FALSE(m.blackout()->isActive());
    EXPECT_EQ(clock.running(), 0u);
}

TEST_F(SenderScreenModelTest, LayoutRulesFollowTheWidth)
{
    EXPECT_TRUE(SenderScreenModel::narrowToolbar(519));
    EXPECT_FALSE(SenderScreenModel::narrowToolbar(520));
    EXPECT_EQ(SenderScreenModel::controlsPerRow(279), 2);
    EXPECT_EQ(SenderScreenModel::controlsPerRow(280), 4);
}

} // namespace
