// SPDX-License-Identifier: MIT
#include "presentation/receiver_screen_model.h"

#include "domain/models/link_statuses.h"
#include "support/signal_wait.h"
#include "unit/application/session_controller_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QVideoSink>

namespace {

// Puts the receiver screen's model on top of a real controller and checks what the window would
// show. Tests push a status into the controller with setSessionState(), or run a whole receiver
// start against test doubles, and then read the model's texts, flags and sizes. model() builds the
// pair and begins recording disconnect reports, so it comes before anything that uses screen or
// reports. The static helpers for sizes and labels are checked by value alone. The two pairings
// here stand for a network and a cable session.
const PairingInfo wifiPairing(QStringLiteral("192.168.1.20"), 8090, QStringLiteral("secret"), LinkTransport::wifi);
const PairingInfo usbPairing(QStringLiteral("127.0.0.1"), 27383, QStringLiteral("secret"), LinkTransport::usb);

// The error is what makes such a status reportable; the message is the text that the report
// carries.
LinkStatus failed(const QString &message, const QString &error)
{
    return { LinkRole::receiver, LinkPhase::failed, message, error };
}

class ReceiverScreenModelTest : public SessionControllerTest {
protected:
    // The spy is attached after setController(), so reports made while the model is being
    // connected are not counted. A second call starts again and replaces screen, which leaves a
    // reference from the first call dangling.
    ReceiverScreenModel &model(const QString &transport = QStringLiteral("wifi"))
    {
        start();
        screen = std::make_unique<ReceiverScreenModel>();
        screen->setTransportName(transport);
        screen->setController(controller.get());
        reports = std::make_unique<QSignalSpy>(screen.get(), &ReceiverScreenModel::disconnectReported);
        return *screen;
    }

    QStringList reported() const
    {
        QStringList messages;
        for (const QList<QVariant> &report : *reports)
            messages.append(report.at(0).toString());
        return messages;
    }

    std::unique_ptr<ReceiverScreenModel> screen;
    // Declared after screen, so the spy is destroyed before the model it listens to.
    std::unique_ptr<QSignalSpy> reports;
};

TEST_F(ReceiverScreenModelTest, AFailureIsReportedOnceUntilAStatusWithoutError)
{
    model();
    const LinkStatus failure = failed(LinkMessages::linkInterrupted, QStringLiteral("Local network connection lost"));
    controller->setSessionState(failure, wifiPairing);
    controller->setSessionState(failure, wifiPairing); // a rebuild with the same status
    EXPECT_EQ(reported(), QStringList { LinkMessages::linkInterrupted });

    // A status without an error ends the failure. The same failure after it counts as new and is
    // reported a second time.
    controller->setSessionState(LinkStatuses::receiverScanTheCode, wifiPairing);
    controller->setSessionState(failure, wifiPairing);
    EXPECT_EQ(reported(), QStringList({ LinkMessages::linkInterrupted, LinkMessages::linkInterrupted }));

    // A different failure right after gets its own report.
    controller->setSessionState(
        failed(LinkMessages::sessionStartFailed, QStringLiteral("Invalid answer.")), wifiPairing);
    EXPECT_EQ(reported().size(), 3);
    EXPECT_EQ(reported().last(), LinkMessages::sessionStartFailed);
    // A status without error code is never reported.
    controller->setSessionState(LinkStatuses::receiverScanTheCode, wifiPairing);
    EXPECT_EQ(reported().size(), 3);
}

TEST_F(ReceiverScreenModelTest, LayoutSizesFollowTheWidth)
{
    // The results fit the window's width less 80, kept between 120 and 220: 250 gives 170, 150
    // would give 70 and is raised to 120, 1000 is cut to 220. With the second argument true the
    // side is 160 at each of these widths.
    const std::pair<double, double> tiles[] = { { 250, 170 }, { 150, 120 }, { 1000, 220 }, { 300, 220 } };
    for (const auto &[window, side] : tiles) {
        EXPECT_EQ(ReceiverScreenModel::qrTileSide(window, false), side) << window;
        EXPECT_EQ(ReceiverScreenModel::qrTileSide(window, true), 160) << window;
    }
    // The results fit 0.62 of the width, kept between 220 and 360: 500 gives 310, 300 would give
    // 186 and is raised, 799 would give about 495 and is cut.
    const std::pair<double, double> stages[] = { { 799, 360 }, { 300, 220 }, { 500, 310 } };
    for (const auto &[width, height] : stages)
        EXPECT_DOUBLE_EQ(ReceiverScreenModel::stageHeight(width), height) << width;
}

TEST_F(ReceiverScreenModelTest, TheSnackBarIsLiftedOnlyOverTheToolbar)
{
    const QSizeF window(1280, 720);
    const QSizeF bar(560, 48);
    struct Case {
        QRectF toolbar;
        QPointF position;
    };
    // At rest the bar is centred, (1280 - 560) / 2 = 360, and ends 24 above the window's bottom:
    // 720 - 48 - 24 = 648. When lifted it ends 12 above the toolbar: 646 - 48 - 12 = 586. The lift
    // needs an overlap in both directions: the second toolbar spans x from 35 to 445 and reaches
    // under the bar, the third ends at 335, and the fourth ends at y = 340, far above it.
    const Case cases[] = {
        { QRectF(), QPointF(360, 648) }, // no toolbar shown
        { QRectF(35, 646, 410, 40), QPointF(360, 586) }, // wide layout: just above it
        { QRectF(35, 646, 300, 40), QPointF(360, 648) }, // ends 25 left of the bar
        { QRectF(20, 300, 800, 40), QPointF(360, 648) }, // higher up, scrolled
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ReceiverScreenModel::snackBarPosition(window, bar, c.toolbar), c.position)
            << c.toolbar.x() << "," << c.toolbar.y() << " " << c.toolbar.width() << "x" << c.toolbar.height();
    }
}

TEST_F(ReceiverScreenModelTest, DeviceLabels)
{
    // Underscores in the model name become spaces and the serial is cut to six characters. The
    // ellipsis is added even to a serial as short as "ab12".
    EXPECT_EQ(ReceiverScreenModel::usbDeviceLabel(QStringLiteral("Pixel_7_Pro"), QStringLiteral("ab12")),
        QStringLiteral("Pixel 7 Pro (ab12…)"));
    EXPECT_EQ(ReceiverScreenModel::usbDeviceLabel(QStringLiteral("SM_G991B"), QStringLiteral("R58N12ABCD")),
        QStringLiteral("SM G991B (R58N12…)"));
    // The flag alone picks the first word; the interface name is shown as given.
    EXPECT_EQ(ReceiverScreenModel::networkDeviceLabel(true, QStringLiteral("wlan0"), QStringLiteral("192.168.1.20")),
        QStringLiteral("Wi-Fi — wlan0 — 192.168.1.20"));
    EXPECT_EQ(ReceiverScreenModel::networkDeviceLabel(false, QStringLiteral("eth0"), QStringLiteral("10.0.0.2")),
        QStringLiteral("Ethernet — eth0 — 10.0.0.2"));
}

TEST_F(ReceiverScreenModelTest, ThePanelFollowsTheTransportAndTheSelectedPhone)
{
    ReceiverScreenModel &usb = model(QStringLiteral("usb"));
    EXPECT_EQ(usb.panelTitle(), "USB camera setup");
    EXPECT_EQ(usb.usbTileLabel(), "Android over USB");
    EXPECT_EQ(usb.tokenNote(), "One-time token • through the USB cable (ADB)");
    // A phone chosen but not plugged in is no cable connection yet.
    const UsbDevicePtr galaxy = UsbDevice::create(QStringLiteral("R58N12ABCD"), QStringLiteral("Galaxy_S21"));
    controller->setSelectedUsbDevice(galaxy);
    EXPECT_EQ(usb.panelTitle(), "USB camera setup");
    // The bridge lists the phone from here on, and starting the receiver makes the controller
    // look. Only then does the selected phone count as connected by cable.
    usbBridge->phones = { galaxy };
    waitForTask(controller->startReceiver(LinkTransport::usb));
    EXPECT_EQ(usb.panelTitle(), "Connected by cable");
    EXPECT_EQ(usb.usbTileLabel(), "Galaxy S21");
    EXPECT_FALSE(usb.showUsbPicker()) << "one phone listed";
    EXPECT_TRUE(usb.pairingAddress().startsWith(QStringLiteral("http://localhost:27383/#token=")));

    // This changes the model's transport and not the controller's session, so it shows that the
    // texts follow the model's own setting.
    usb.setTransportName(QStringLiteral("wifi"));
    EXPECT_EQ(usb.panelTitle(), "Scan to connect");
    EXPECT_EQ(usb.tokenNote(), "One-time token • local network only");
    EXPECT_FALSE(usb.showNetworkPicker());
}

TEST_F(ReceiverScreenModelTest, TheBrowserCodeComesFirstAndTheAppCodeIsOneChoiceAway)
{
    ReceiverScreenModel &wifi = model();
    EXPECT_FALSE(wifi.hasBrowserCode()) << "nothing hosted yet";
    waitForTask(controller->startReceiver(LinkTransport::wifi));
    ASSERT_TRUE(wifi.hasBrowserCode());
    // Any phone's camera app opens it, and a Kestrova camera pairs with it.
    EXPECT_TRUE(wifi.browserCodeShown());
    // The page's link doubles as a pairing link: parsed, it equals the controller's pairing, so
    // one code serves both the browser and the app.
    EXPECT_EQ(wifi.qrCodeText(), controller->cameraPageLink()->uriText());
    EXPECT_EQ(PairingInfo::parse(wifi.qrCodeText()), *controller->pairing());
    EXPECT_EQ(wifi.pairingAddress(), "https://192.168.1.20:8091") << "the token stays in the code";
    EXPECT_EQ(wifi.certificateFingerprint(), "AB:CD");

    // Created after the receiver has started, so it counts just the changes caused by the choices
    // below.
    QSignalSpy changes(&wifi, &ReceiverScreenModel::changed);
    wifi.showBrowserCode(false);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_FALSE(wifi.browserCodeShown());
    EXPECT_EQ(wifi.qrCodeText(), wifi.pairingLink());
    // The app's code points at the signaling port, 8090, while the page is served on 8091.
    EXPECT_EQ(wifi.pairingAddress(), "192.168.1.20:8090");
    wifi.showBrowserCode(false);
    EXPECT_EQ(changes.size(), 1) << "the same choice again changes nothing";
    wifi.showBrowserCode(true);
    EXPECT_TRUE(wifi.browserCodeShown());

    // Over USB there is no page: the app's code, whatever was chosen.
    wifi.setTransportName(QStringLiteral("usb"));
    EXPECT_FALSE(wifi.browserCodeShown());
    EXPECT_EQ(wifi.qrCodeText(), wifi.pairingLink());
}

// Without a page (it could not start) the app's code is the only one.
TEST_F(ReceiverScreenModelTest, WithoutACameraPageTheAppCodeIsShown)
{
    ReceiverScreenModel &wifi = model();
    // Removed before the receiver starts, so that the session comes up with a pairing but no page
    // to link to.
    signaling->cameraPage.reset();
    waitForTask(controller->startReceiver(LinkTransport::wifi));
    ASSERT_TRUE(wifi.hasPairing());
    EXPECT_FALSE(wifi.hasBrowserCode());
    EXPECT_FALSE(wifi.browserCodeShown());
    EXPECT_EQ(wifi.qrCodeText(), wifi.pairingLink());
}

// The camera's link is spent once it was used: when the camera leaves, the
// code on screen is replaced by a fresh one, once, so the next camera can
// pair with what the window shows.
TEST_F(ReceiverScreenModelTest, ACameraThatLeavesBringsAFreshCodeOnce)
{
    model();
    waitForTask(controller->startReceiver(LinkTransport::wifi));
    ASSERT_EQ(signaling->tokens.size(), 1);
    // The camera has to be admitted before its socket ends: it is the use of the link that makes a
    // fresh code necessary.
    signaling->admitCamera();
    signaling->endSocket();
    EXPECT_EQ(controller->status(), LinkStatuses::receiverPhoneDisconnected);
    // The replacement comes later through the event loop, so the test waits up to 2 s for the
    // status to return to scanning before it counts the tokens.
    ASSERT_TRUE(waitForSignalUntil(
        controller.get(), &SessionController::changed,
        [&] { return controller->status() == LinkStatuses::receiverScanTheCode; }, 2000));
    ASSERT_EQ(signaling->tokens.size(), 2);
    EXPECT_NE(signaling->tokens[1], signaling->tokens[0]);
    EXPECT_EQ(controller->pairing()->token(), signaling->tokens[1]);
    // Gives a second replacement, if one were queued, the chance to run and show up as a third
    // token.
    QCoreApplication::processEvents();
    EXPECT_EQ(signaling->tokens.size(), 2);
}

TEST_F(ReceiverScreenModelTest, RetryAndReconnectFollowThePhase)
{
    ReceiverScreenModel &usb = model(QStringLiteral("usb"));
    // Each row sets a status on the same model, so the values must follow from the status and not
    // from the row before it.
    struct Case {
        LinkStatus status;
        bool retryShown;
        bool retryEnabled;
        bool reconnectPhone;
        bool busy;
    };
    // Retry is hidden once connected and disabled just while USB is being prepared. Reconnecting
    // the phone is offered when waiting comes with an error, not for plain waiting. Preparing and
    // connecting count as busy. In the connected row retry is hidden yet still enabled, as the two
    // flags are independent.
    const Case cases[] = {
        { LinkStatuses::ready, true, true, false, false },
        { LinkStatuses::receiverPreparingUsb, true, false, false, true },
        { LinkStatuses::receiverUsbWaiting, true, true, false, false },
        { LinkStatus(LinkRole::receiver, LinkPhase::waiting, QStringLiteral("USB disconnected"),
              QStringLiteral("usb_stream_failed")),
            true, true, true, false },
        { LinkStatus(LinkRole::receiver, LinkPhase::connecting, LinkMessages::phoneFound), true, true, false, true },
        { LinkStatus(LinkRole::receiver, LinkPhase::connected, LinkMessages::liveOverUsb), false, true, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.message().toStdString());
        controller->setSessionState(c.status, usbPairing);
        EXPECT_EQ(usb.showRetryUsb(), c.retryShown);
        EXPECT_EQ(usb.retryUsbEnabled(), c.retryEnabled);
        EXPECT_EQ(usb.showReconnectPhone(), c.reconnectPhone);
        EXPECT_EQ(usb.isBusy(), c.busy);
    }
    // Connected over USB is live without a received stream; over Wi-Fi it is not.
    EXPECT_TRUE(usb.isLive());
    // The phase is connected in the last row above too; what differs is the pairing's transport
    // and that no stream has been received.
    controller->setSessionState(LinkStatuses::receiverLive, wifiPairing);
    EXPECT_FALSE(usb.isLive());
}

TEST_F(ReceiverScreenModelTest, ToolbarTextsAndTurns)
{
    ReceiverScreenModel &m = model();
    EXPECT_EQ(m.mirrorTooltip(), "Mirror: Off");
    EXPECT_EQ(m.framingTooltip(), "Framing: Fit");
    waitForTask(controller->display().setMirrorPreview(true));
    waitForTask(controller->display().setCropMode(CropMode::free));
    EXPECT_EQ(m.mirrorTooltip(), "Mirror: On");
    EXPECT_EQ(m.framingTooltip(), "Framing: Free crop");
    EXPECT_EQ(ReceiverScreenModel::cropModeLabel(QStringLiteral("fill")), "Fill");
    // Names are matched by case, and an unknown one falls back to "Fit".
    EXPECT_EQ(ReceiverScreenModel::cropModeLabel(QStringLiteral("Fill")), "Fit");

    EXPECT_EQ(ReceiverScreenModel::quarterTurnsFor(270), 3);
    // Whole quarter turns are counted and the rest is dropped: 359 / 90 gives 3 and 89 / 90 gives
    // 0.
    EXPECT_EQ(ReceiverScreenModel::quarterTurnsFor(359), 3);
    EXPECT_EQ(ReceiverScreenModel::quarterTurnsFor(89), 0);
    // With no picture received yet the ratio is 16:9. One quarter turn swaps the sides, which
    // makes it 9:16 below.
    EXPECT_DOUBLE_EQ(m.pictureAspectRatio(), 16.0 / 9.0);
    waitForTask(controller->display().rotatePreview()); // "auto" → "landscape", 90
    EXPECT_EQ(m.quarterTurns(), 1);
    EXPECT_DOUBLE_EQ(m.pictureAspectRatio(), 9.0 / 16.0);
}

TEST_F(ReceiverScreenModelTest, TheFramingSheetsChoiceReachesTheControllerByName)
{
    ReceiverScreenModel &m = model();
    QSignalSpy applied(&m, &ReceiverScreenModel::cropModeApplied);
    // An unknown name is dropped, so the mode stays at "fit" and nothing is stored. No wait is
    // needed before the check, because a valid mode would already have been taken during the call.
    m.setCropMode(QStringLiteral("Fill")); // names are exact
    EXPECT_EQ(m.cropMode(), "fit") << "the controller takes a mode before its first wait";
    EXPECT_FALSE(stored(QStringLiteral("cropMode")));

    m.setCropMode(QStringLiteral("free"));
    // The signal may have come during the call itself. wait() sees only later ones and would then
    // time out, so the count is looked at first.
    ASSERT_TRUE(applied.count() == 1 || applied.wait());
    EXPECT_EQ(controller->display().cropMode(), CropMode::free);
    EXPECT_EQ(m.cropMode(), "free");
    EXPECT_EQ(storedText(QStringLiteral("cropMode")), QStringLiteral("free"));
}

TEST_F(ReceiverScreenModelTest, APanMovesThePictureWithThePointer)
{
    ReceiverScreenModel &m = model();
    // 16:9 in 400 × 800 overflows horizontally by about 1022.2.
    m.pan(QSizeF(400, 800), QPointF(100, 0));
    // Filling 800 in height makes the picture 1422.2 wide, so 511.1 hangs over on each side. A pan
    // of 100 to the right is -100 / 511.1 = -0.1956 of that. Nothing overflows vertically, so y
    // stays 0.
    EXPECT_NEAR(controller->display().cropPosition().x(), -0.1956, 1e-4);
    EXPECT_EQ(controller->display().cropPosition().y(), 0);
    const QRectF placed = m.coverRect(QSizeF(400, 800), controller->display().cropPosition(), m.pictureAspectRatio());
    // Centred, the left edge lies at -511.111; after the pan it has moved by the same 100 as the
    // pointer.
    EXPECT_NEAR(placed.x(), -511.111 + 100, 1e-3);
}

TEST_F(ReceiverScreenModelTest, TheFallbackPictureIsAFileUrlWhateverItsName)
{
    EXPECT_FALSE(model().hasFallbackImage());
    EXPECT_TRUE(screen->fallbackImage().isEmpty());

    // '#' and '%' would start a fragment or an escape in a URL glued from text.
    const QString picture = home.path(QStringLiteral("still #1 100%.png"));
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Stored before the second model() call, which starts again and so finds the path. The file
    // itself may be empty for this check.
    store(QStringLiteral("fallbackImagePath"), picture);
    ReceiverScreenModel &m = model();
    EXPECT_TRUE(m.hasFallbackImage());
    EXPECT_TRUE(m.fallbackImage().isLocalFile());
    // The round trip back to a path shows that '#' and '%' were escaped and nothing of the name
    // was lost.
    EXPECT_EQ(m.fallbackImage().toLocalFile(), picture);
}

TEST_F(ReceiverScreenModelTest, TheViewSinkReachesTheRendererWhicheverArrivesFirst)
{
    // Both sinks are declared before the model that gets them, so each outlives that model.
    QVideoSink early;
    start();
    ReceiverScreenModel before;
    before.setVideoSink(&early);
    EXPECT_NE(controller->remoteRenderer()->videoSink(), &early);
    // The model kept the sink it was given without a controller and passes it on here.
    before.setController(controller.get());
    EXPECT_EQ(controller->remoteRenderer()->videoSink(), &early);

    QVideoSink late;
    ReceiverScreenModel after;
    after.setController(controller.get());
    // A second model on the same controller: its sink takes the place of the earlier one.
    after.setVideoSink(&late);
    EXPECT_EQ(controller->remoteRenderer()->videoSink(), &late);
}

} // namespace
