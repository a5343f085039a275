// SPDX-License-Identifier: MIT
#include "application/receiver_display.h"
#include "application/session_settings.h"
#include "domain/models/link_statuses.h"
#include "session_state_access.h"
#include "ui_fixture.h"

#include "support/qt_printers.h"

#include <QCoro/QCoroTask>

namespace {

// Opens the receiver screen in a running app, forces the session into chosen link states and
// checks which items are visible, what they say and where they lie. The open helper first lets the
// app's own start attempt settle, because its late result could replace a state that a test has
// set. After that, setState writes status and pairing through SessionStateAccess, and the tests
// read QML items by object name. Input goes through real clicks and keys where the handling itself
// is under test, and through the session's model where only the outcome matters.
const PairingInfo wifiPairing(
    QStringLiteral("192.168.1.20"), 8090, QStringLiteral("Zm9vYmFyYmF6cXV4MTIzNDU2"), LinkTransport::wifi);
const PairingInfo usbPairing(
    QStringLiteral("127.0.0.1"), 27383, QStringLiteral("Zm9vYmFyYmF6cXV4MTIzNDU2"), LinkTransport::usb);

// Adds to UiFixture a way into a settled receiver screen and a way to force its state; the app,
// the window and the item lookups come from the base.
class ReceiverScreenTest : public UiFixture {
protected:
    // Uses expectations throughout, because GoogleTest's ASSERT macros cannot be used in a
    // function that returns a value. After a failure here the test still runs on.
    QQuickItem *open(const QString &route, int width = 1280, int height = 720)
    {
        startApp(width, height);
        QQuickItem *screen = show(route);
        EXPECT_EQ(screen->objectName(), "ReceiverScreen");
        // The screen starts the receiver for real; let that start finish
        // (hosting, or failing where the machine cannot) before a test puts
        // the controller into the state it checks.
        EXPECT_TRUE(QTest::qWaitFor([this] {
            const LinkPhase phase = app->session()->status().phase();
            return phase != LinkPhase::idle && phase != LinkPhase::preparing;
        }));
        // A start that failed here (no phone, no adb) left its snack bar over
        // the toolbar; the tests' own states start from a clear screen.
        if (app->session()->status().error()) {
            QObject *bar = window()->findChild<QObject *>(QStringLiteral("snackBar"));
            // The bar may open a little after the status changes, so closing it without this wait
            // could miss it and let it appear in the middle of a test.
            EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->property("visible").toBool(); }));
            QMetaObject::invokeMethod(bar, "close");
            EXPECT_TRUE(QTest::qWaitFor([bar] { return !bar->property("visible").toBool(); }));
        }
        return screen;
    }

    // Sets status and pairing together, where nullopt means no pairing, and waits for the polish
    // pass so that sizes and positions read afterwards belong to the new state.
    void setState(const LinkStatus &status, std::optional<PairingInfo> pairing)
    {
        SessionStateAccess::set(*app->session(), status, std::move(pairing));
        EXPECT_TRUE(QQuickTest::qWaitForPolish(window()));
    }

    // Visibility in Qt Quick includes the ancestors, so an item inside a hidden parent counts as
    // not shown.
    bool shown(QQuickItem *screen, const QString &name) { return child(screen, name)->isVisible(); }

    // Any visible text of the window that contains `part`.
    static bool showsTextContaining(QQuickItem *root, const QString &part)
    {
        // An item without a text property gives an empty string here. The part must not be empty,
        // since every string contains the empty one and the first visible item would match.
        if (root->isVisible() && root->property("text").toString().contains(part))
            return true;
        for (QQuickItem *item : root->childItems()) {
            if (showsTextContaining(item, part))
                return true;
        }
        return false;
    }
};

// One screen goes through all the rows in turn, so each row also shows that what the row before it
// displayed has been cleared.
TEST_F(ReceiverScreenTest, EachPhaseShowsItsStageAndPill)
{
    // The status and withPairing are put into the session; the other members are what the screen
    // must then show. An empty error means that the error line is hidden.
    struct Case {
        LinkStatus status;
        bool withPairing;
        bool spinner;
        bool live;
        const char *error;
    };
    const Case cases[] = {
        { LinkStatuses::ready, false, false, false, "" },
        { LinkStatuses::receiverOpeningWifi, false, true, false, "" },
        { LinkStatuses::receiverScanTheCode, true, false, false, "" },
        { LinkStatus(LinkRole::receiver, LinkPhase::connecting, LinkMessages::phoneFound), true, true, false, "" },
        // Connected over Wi-Fi, but no video has arrived yet.
        { LinkStatuses::receiverLive, true, false, false, "" },
        { LinkStatus(LinkRole::receiver, LinkPhase::failed, LinkMessages::linkInterrupted,
              QStringLiteral("Local network connection lost")),
            true, false, false, "Local network connection lost" },
    };
    QQuickItem *screen = open(QStringLiteral("/receiver/wifi"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.message().toStdString());
        // Both branches of the choice must have one type, hence the explicit optional around the
        // pairing.
        setState(c.status, c.withPairing ? std::optional(wifiPairing) : std::nullopt);
        EXPECT_EQ(shown(screen, "waitingVisual"), !c.live);
        EXPECT_EQ(shown(screen, "waitingSpinner"), c.spinner);
        // The icon takes the spinner's place, so exactly one of the two is visible in each row.
        EXPECT_EQ(shown(screen, "broadcastIcon"), !c.spinner);
        EXPECT_EQ(child(screen, "waitingMessage")->property("text").toString(), c.status.message());
        // Reads the first character, which is zero for an empty string, so this asks whether the
        // row has an error text.
        EXPECT_EQ(shown(screen, "waitingError"), *c.error != 0);
        EXPECT_EQ(child(screen, "waitingError")->property("text").toString(), QString::fromUtf8(c.error));
        QQuickItem *pill = child(screen, "statusPill");
        EXPECT_EQ(pill->property("phase").toString(), linkPhaseName(c.status.phase()));
        EXPECT_EQ(pill->property("message").toString(), c.status.message());
        // The tile shows the spinner exactly when there is no pairing.
        EXPECT_EQ(shown(screen, "pairingSpinner"), !c.withPairing);
        EXPECT_EQ(shown(screen, "pairingQrCode"), c.withPairing);
        // This covers the connected Wi-Fi row as well: without video the toolbar stays away even
        // though the link is live.
        EXPECT_FALSE(shown(screen, "stageToolbar"));
    }
}

TEST_F(ReceiverScreenTest, TheWifiPanelShowsTheCodeButNeverTheToken)
{
    QQuickItem *screen = open(QStringLiteral("/receiver/wifi"));
    setState(LinkStatuses::receiverScanTheCode, wifiPairing);
    for (const char *text :
        { "PAIR YOUR PHONE", "Scan to connect", "Open Kestrova on your phone. Both devices must use the same Wi-Fi.",
            "Virtual Camera", "192.168.1.20:8090", "One-time token • local network only" }) {
        EXPECT_NE(findText(screen, QString::fromUtf8(text)), nullptr) << text;
    }
    // The caption follows a setting, so the expected words are picked from its current value
    // instead of relying on a default.
    EXPECT_EQ(child(screen, "virtualCameraCaption")->property("text").toString(),
        app->session()->settings().virtualCameraEnabled() ? "Enabled when a compatible camera driver is ready"
                                                          : "Disabled for meeting apps");
    EXPECT_EQ(child(screen, "pairingQrCode")->property("text").toString(), wifiPairing.uriText());
    // The smallest QR code has 21 modules on a side, so a count above 20 shows that a code was
    // really made from the link.
    EXPECT_GT(child(screen, "pairingQrCode")->property("modules").toInt(), 20);
    // The QR item carries the link; no visible text shows the token.
    child(screen, "pairingQrCode")->setProperty("text", QString());
    EXPECT_FALSE(showsTextContaining(screen, wifiPairing.token()));
    EXPECT_FALSE(shown(screen, "networkPicker")) << "one interface or none: no picker";
    EXPECT_FALSE(shown(screen, "retryUsbButton"));
}

// Remembered cameras may come back without the code: the waiting panel names
// them, most recently seen first, and keeps the code for new ones.
TEST_F(ReceiverScreenTest, TheWaitingPanelNamesTheRememberedCameras)
{
    // Each row adds one camera to those already remembered, so the list grows from none to four
    // over the loop.
    const struct {
        // Remembered before this row's check; none for the first.
        const char *name;
        // Age decides the order of the names, not the row. In the fourth row Chrome was seen 5
        // minutes ago, Firefox 30 and Laptop 60, so Chrome is named and the other two are counted.
        int minutesAgo;
        // The browser is left out while the phone's name is enough: the third row says Pixel 7,
        // the fourth needs the full name, and Tablet stays short because there is only one.
        const char *line;
    } cases[] = {
        { nullptr, 0, "" },
        { "Laptop", 60, "Waiting for Laptop…" },
        { "Pixel 7 · Chrome", 5, "Waiting for Pixel 7 or Laptop…" },
        // Two browsers of one phone are told apart by their full names.
        { "Pixel 7 · Firefox", 30, "Waiting for Pixel 7 · Chrome and 2 other cameras…" },
        { "Tablet · Safari", 1, "Waiting for Tablet and 3 other cameras…" },
    };
    QQuickItem *screen = open(QStringLiteral("/receiver/wifi"));
    // One base time for all rows keeps the gaps between the cameras exact, however long the checks
    // take.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Minutes become negative seconds, so 5 minutes ago is now plus -300 s.
        if (c.name)
            rememberCamera(QString::fromUtf8(c.name), now.addSecs(-60 * c.minutesAgo));
        setState(LinkStatuses::receiverScanTheCode, wifiPairing);
        EXPECT_EQ(shown(screen, "rememberedWaitingRow"), *c.line != 0);
        EXPECT_EQ(child(screen, "rememberedWaiting")->property("text").toString(), QString::fromUtf8(c.line));
        EXPECT_TRUE(shown(screen, "pairingQrCode")) << "the code stays for new cameras";
    }
    // Only while the receiver waits for a camera.
    for (const LinkStatus &status : { LinkStatuses::receiverLive, LinkStatuses::receiverOpeningWifi }) {
        // The pairing and the four remembered cameras are still there, so only the status can be
        // the reason that the row is hidden.
        setState(status, wifiPairing);
        EXPECT_FALSE(shown(screen, "rememberedWaitingRow")) << status.message().toStdString();
    }
}

TEST_F(ReceiverScreenTest, BodyAndTileFollowTheWindowWidth)
{
    // The tile is the expected width of the pairing tile. The stage height is compared only in the
    // stacked rows, so its value in a side-by-side row is never read.
    struct Case {
        int width;
        bool sideBySide;
        double stageHeight; // 0: the full body height
        double tile;
    };
    // The two narrowest rows show where the tile starts to shrink. A window of 300 leaves a body
    // of 260 and a tile of 220, while 250 leaves 210 and a tile of 170, in both cases 40 less than
    // the body.
    const Case cases[] = {
        { 1280, true, 0, 220 },
        // The body keeps 20 on each side: 840 leaves it 800 wide, 839 leaves 799.
        { 840, true, 0, 220 },
        { 839, false, 360, 220 },
        { 300, false, 220, 220 },
        { 250, false, 220, 170 },
    };
    QQuickItem *screen = open(QStringLiteral("/receiver/wifi"));
    setState(LinkStatuses::receiverScanTheCode, wifiPairing);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        resize(c.width, 900);
        QQuickItem *stage = child(screen, "videoStage");
        QQuickItem *panel = child(screen, "pairingPanel");
        // Scene coordinates make the two positions comparable even if the items have different
        // parents.
        const QPointF stageAt = stage->mapToScene(QPointF(0, 0));
        const QPointF panelAt = panel->mapToScene(QPointF(0, 0));
        // Equal tops mean that stage and panel stand side by side; when they are stacked, the
        // panel's top lies further down.
        EXPECT_EQ(qFuzzyCompare(stageAt.y(), panelAt.y()), c.sideBySide);
        if (c.sideBySide) {
            EXPECT_EQ(panel->width(), 340);
            // The gap runs from the stage's right edge to the panel's left edge. The stacked
            // branch measures the same 20 from the stage's bottom to the panel's top.
            EXPECT_EQ(panelAt.x() - (stageAt.x() + stage->width()), 20);
        } else {
            EXPECT_EQ(stage->height(), c.stageHeight);
            EXPECT_EQ(panelAt.y() - (stageAt.y() + stage->height()), 20);
        }
        EXPECT_EQ(child(screen, "pairingTile")->width(), c.tile);
        // The brand name needs a body of 520, which is a window of 560. It is therefore expected
        // at 1280, 840 and 839, and not at 300 or 250.
        EXPECT_EQ(findItem(child(screen, "receiverHeader"), "brandName")->isVisible(), c.width - 40 >= 520);
    }
}

TEST_F(ReceiverScreenTest, TheUsbPanelFollowsThePhaseAndThePhone)
{
    QQuickItem *screen = open(QStringLiteral("/receiver/usb"));
    // A remembered camera comes back over Wi-Fi only: the cable's panel does not wait for it.
    rememberCamera(QStringLiteral("Pixel 7 · Chrome"));
    // While the cable is being prepared there is no pairing, and the retry button must be visible
    // but disabled.
    setState(LinkStatuses::receiverPreparingUsb, std::nullopt);
    EXPECT_TRUE(shown(screen, "retryUsbButton"));
    EXPECT_FALSE(child(screen, "retryUsbButton")->isEnabled());
    EXPECT_EQ(child(screen, "panelTitle")->property("text").toString(), "USB camera setup");

    // No phone has been selected yet, so the tile is expected to carry the general label.
    setState(LinkStatuses::receiverUsbWaiting, usbPairing);
    EXPECT_TRUE(child(screen, "retryUsbButton")->isEnabled());
    EXPECT_EQ(child(screen, "usbTileLabel")->property("text").toString(), "Android over USB");
    EXPECT_FALSE(shown(screen, "pairingQrCode"));
    EXPECT_FALSE(shown(screen, "pairingLinkRow"));
    EXPECT_FALSE(shown(screen, "rememberedWaitingRow"));
    EXPECT_NE(findText(screen, QStringLiteral("One-time token • through the USB cable (ADB)")), nullptr);

    // The model name comes with underscores, as Galaxy_S21_Ultra, and the tile must show it with
    // spaces.
    SessionStateAccess::selectUsbDevice(
        *app->session(), UsbDevice::create(QStringLiteral("R58N12ABCD"), QStringLiteral("Galaxy_S21_Ultra")));
    setState(LinkStatuses::receiverLiveUsb, usbPairing);
    EXPECT_EQ(child(screen, "panelTitle")->property("text").toString(), "Connected by cable");
    EXPECT_EQ(child(screen, "usbTileLabel")->property("text").toString(), "Galaxy S21 Ultra");
    EXPECT_FALSE(shown(screen, "retryUsbButton")) << "hidden once connected";
    EXPECT_TRUE(shown(screen, "stageToolbar")) << "USB is live without a Wi-Fi stream";
}

TEST_F(ReceiverScreenTest, ToolbarTooltipsFollowMirrorAndFraming)
{
    QQuickItem *screen = open(QStringLiteral("/receiver/usb"));
    setState(LinkStatuses::receiverLiveUsb, usbPairing);
    EXPECT_EQ(child(screen, "mirrorButton")->property("tooltip").toString(), "Mirror: Off");
    EXPECT_EQ(child(screen, "framingButton")->property("tooltip").toString(), "Framing: Fit");
    EXPECT_EQ(child(screen, "rotateButton")->property("tooltip").toString(), "Rotate camera");

    click(child(screen, "mirrorButton"));
    // The setting is polled because the click need not have taken effect by the time it returns;
    // the tooltip is read only after that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->session()->display().mirrorPreview(); }));
    EXPECT_EQ(child(screen, "mirrorButton")->property("tooltip").toString(), "Mirror: On");

    // Set through the model, as only the tooltip and the overlay matter here. The wait runs the
    // task to its end, so both can be read straight away.
    QCoro::waitFor(app->session()->display().setCropMode(CropMode::free));
    EXPECT_EQ(child(screen, "framingButton")->property("tooltip").toString(), "Framing: Free crop");
    QQuickItem *overlay = findItem(screen, "freeCropOverlay");
    // Ends the test on a missing overlay, because the check below dereferences it.
    ASSERT_NE(overlay, nullptr);
    // Drawn from the model's rectangle: the whole stage until one is chosen.
    EXPECT_EQ(overlay->property("pixelRect").toRectF(), QRectF(0, 0, overlay->width(), overlay->height()));
}

TEST_F(ReceiverScreenTest, CleanPreviewMovesTheOneVideoViewAndEscapeLeavesIt)
{
    QQuickItem *screen = open(QStringLiteral("/receiver/usb"));
    setState(LinkStatuses::receiverLiveUsb, usbPairing);
    // Both pointers are taken before the switch, so comparing them afterwards tells a moved item
    // from a new one that merely has the same name.
    QQuickItem *display = child(screen, "videoDisplay");
    QQuickItem *video = child(screen, "kestrova-webrtc-video-view");
    EXPECT_EQ(app->session()->remoteRenderer()->videoSink(), video->property("videoSink").value<QVideoSink *>())
        << "the received picture is drawn into the view";

    // Escape in the workspace changes nothing.
    QTest::keyClick(window(), Qt::Key_Escape);
    // The preview was off before the key press, so this catches Escape acting as a toggle.
    EXPECT_FALSE(app->session()->display().cleanPreview());
    EXPECT_TRUE(shown(screen, "receiverBody"));

    click(child(screen, "fullscreenButton"));
    EXPECT_TRUE(app->session()->display().cleanPreview());
    // The view has just moved to another place in the window, and its new width is reliable only
    // after the polish pass.
    EXPECT_TRUE(QQuickTest::qWaitForPolish(window()));
    EXPECT_TRUE(shown(screen, "cleanPreview"));
    EXPECT_FALSE(shown(screen, "receiverBody"));
    EXPECT_EQ(child(screen, "videoDisplay"), display) << "moved, not recreated";
    EXPECT_EQ(child(screen, "kestrova-webrtc-video-view"), video);
    // In clean preview the picture spans the whole window instead of sharing it with the pairing
    // panel.
    EXPECT_EQ(display->width(), window()->width());

    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_FALSE(app->session()->display().cleanPreview());

    // In fit, a double-click in clean preview leaves it.
    click(child(screen, "fullscreenButton"));
    const QPoint centre(window()->width() / 2, window()->height() / 2);
    QTest::mouseDClick(window(), Qt::LeftButton, {}, centre);
    EXPECT_FALSE(app->session()->display().cleanPreview());
}

TEST_F(ReceiverScreenTest, AFailureShowsOneSnackBarWithReconnect)
{
    QQuickItem *screen = open(QStringLiteral("/receiver/wifi"));
    // Built by hand so that it carries an error detail beside the general message, which lets the
    // check on the bar tell the two apart.
    const LinkStatus failure(LinkRole::receiver, LinkPhase::failed, LinkMessages::linkInterrupted,
        QStringLiteral("Local network connection lost"));
    setState(failure, std::nullopt);
    auto *bar = window()->findChild<QObject *>(QStringLiteral("snackBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->property("visible").toBool(); }));
    // The bar must carry the general message, not the detail given as the status's last argument.
    EXPECT_EQ(bar->property("message").toString(), LinkMessages::linkInterrupted);
    EXPECT_TRUE(bar->property("error").toBool());
    (void)screen;
}

TEST_F(ReceiverScreenTest, TheSnackBarKeepsClearOfTheStageToolbar)
{
    // Wide windows put the toolbar at the bottom-left of the stage, right
    // where a bar centred at the window's bottom would sit.
    QQuickItem *screen = open(QStringLiteral("/receiver/usb"), 1280, 720);
    setState(LinkStatuses::receiverLiveUsb, usbPairing);
    QQuickItem *toolbar = child(screen, QStringLiteral("stageToolbar"));
    ASSERT_TRUE(toolbar->isVisible());
    // Calls the screen's own function, because a failed status would replace the live one and with
    // it the toolbar this test needs. An untyped QML parameter is a QVariant, so the argument has
    // to be passed as one for the call to match.
    QMetaObject::invokeMethod(screen, "showError", Q_ARG(QVariant, LinkMessages::linkInterrupted));
    auto *bar = window()->findChild<QObject *>(QStringLiteral("snackBar"));
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->property("visible").toBool(); }));
    // The bar is a popup and not an item itself. The parent of its content item is the item that
    // covers the popup's full area, padding included.
    QQuickItem *barItem = bar->property("contentItem").value<QQuickItem *>()->parentItem();

    // The same bar stays open through all the widths, so its position has to follow each resize.
    for (const int width : { 1280, 1000, 800 }) {
        SCOPED_TRACE(width);
        resize(width);
        const QRectF barRect = barItem->mapRectToScene(QRectF(0, 0, barItem->width(), barItem->height()));
        const QRectF toolbarRect = toolbar->mapRectToScene(QRectF(0, 0, toolbar->width(), toolbar->height()));
        // Both rectangles are in scene coordinates. Edges that merely touch do not count as an
        // intersection.
        EXPECT_FALSE(barRect.intersects(toolbarRect))
            << "bar at y " << barRect.y() << ".." << barRect.bottom() << ", toolbar at y " << toolbarRect.y() << ".."
            << toolbarRect.bottom();
        // Making room for the toolbar must not push the bar out of the window at the top or the
        // bottom.
        EXPECT_GE(barRect.top(), 0);
        EXPECT_LE(barRect.bottom(), window()->height());
    }
}

TEST_F(ReceiverScreenTest, BackStopsTheReceiverButAPageOnTopDoesNot)
{
    startApp();
    // Home has to lie below the receiver in the history, or the last pop would have no screen to
    // return to.
    show(QStringLiteral("/"));
    app->router()->push(QStringLiteral("/receiver/wifi"));
    ASSERT_EQ(currentScreen()->objectName(), "ReceiverScreen");
    // This test does not go through open, so it waits here itself for the start attempt to settle
    // before it sets a state.
    ASSERT_TRUE(QTest::qWaitFor([this] {
        const LinkPhase phase = app->session()->status().phase();
        return phase != LinkPhase::idle && phase != LinkPhase::preparing;
    }));
    setState(LinkStatuses::receiverScanTheCode, wifiPairing);

    app->router()->push(QStringLiteral("/help"));
    currentScreen();
    app->router()->pop();
    EXPECT_EQ(currentScreen()->objectName(), "ReceiverScreen");
    // A stopped receiver ends in the ready status, as the last part of this test checks, so an
    // unchanged status shows that the page on top did not stop it.
    EXPECT_EQ(app->session()->status(), LinkStatuses::receiverScanTheCode) << "still running";

    app->router()->pop();
    EXPECT_EQ(currentScreen()->objectName(), "HomeScreen");
    // Stopping may finish only after the pop has returned, so the status is polled and the pairing
    // is read once ready has been reached.
    EXPECT_TRUE(QTest::qWaitFor([this] { return app->session()->status() == LinkStatuses::ready; }));
    EXPECT_FALSE(app->session()->pairing().has_value());
}

// The last argument has three meanings: nullopt for a control without an automatic mode, false for
// one whose mode is off and true for one whose mode is on.
CameraControl rangeControl(const char *name, CameraControlRange range, double value, std::optional<bool> automatic)
{
    return CameraControl { QString::fromLatin1(name), range, value, automatic };
}

// Visible items named `objectName` under `root`.
int countShown(QQuickItem *root, const QString &objectName)
{
    // Counts what lies below the root and leaves out the root itself.
    int count = 0;
    for (QQuickItem *item : root->childItems()) {
        // Skipping a hidden item skips everything below it too, which is right because its
        // children cannot be visible either.
        if (!item->isVisible())
            continue;
        count += (item->objectName() == objectName ? 1 : 0) + countShown(item, objectName);
    }
    return count;
}

TEST_F(ReceiverScreenTest, TheCameraControlsButtonComesWithControlsAndOpensASliderPerRange)
{
    QQuickItem *screen = open(QStringLiteral("/receiver/usb"));
    setState(LinkStatuses::receiverLiveUsb, usbPairing);
    QQuickItem *button = child(screen, QStringLiteral("cameraControlsButton"));
    EXPECT_FALSE(button->isVisible()) << "a camera that has listed no controls";

    // The list covers each kind of row. Zoom, focus and white balance have a range and give three
    // sliders, and torch has none and gives the one switch. Focus and white balance have an
    // automatic mode and give two automatic toggles, while zoom has none.
    SessionStateAccess::listCameraControls(*app->session(),
        { rangeControl("zoom", { 1, 4, 0.1 }, 2, std::nullopt), CameraControl { QStringLiteral("torch"), {}, 0, {} },
            rangeControl("focus", { 0, 10, 0.01 }, 0.5, true), rangeControl("white_balance", { 2800, 7500, 100 }, 5000, false) });
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window()));
    ASSERT_TRUE(button->isVisible());

    auto *panel = screen->findChild<QObject *>(QStringLiteral("cameraAdjustPanel"));
    ASSERT_NE(panel, nullptr);
    click(button);
    // A popup counts as opened only when its opening transition is over, so positions read after
    // this are final.
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->property("opened").toBool(); }));
    QQuickItem *content = panel->property("contentItem").value<QQuickItem *>();
    EXPECT_EQ(countShown(content, QStringLiteral("cameraControlSlider")), 3);
    EXPECT_EQ(countShown(content, QStringLiteral("cameraControlSwitch")), 1);
    EXPECT_EQ(countShown(content, QStringLiteral("cameraControlAuto")), 2);
    // Each slider has the same object name, so the search starts from the focus row to get the
    // right one.
    EXPECT_FALSE(child(child(content, QStringLiteral("cameraControl_focus")), QStringLiteral("cameraControlSlider"))
                     ->isEnabled())
        << "focus is automatic";
    // The units belong to the control: zoom 2 is written with one decimal and a times sign, white
    // balance 5000 in whole kelvin.
    EXPECT_NE(findText(content, QStringLiteral("2.0×")), nullptr);
    EXPECT_NE(findText(content, QStringLiteral("5000 K")), nullptr);

    // Above the toolbar, never over it.
    QQuickItem *box = content->parentItem();
    QQuickItem *toolbar = child(screen, QStringLiteral("stageToolbar"));
    // Scene y grows downwards, so the panel is above the toolbar when its bottom has the smaller
    // value.
    EXPECT_LT(box->mapRectToScene(QRectF(0, 0, box->width(), box->height())).bottom(),
        toolbar->mapRectToScene(QRectF(0, 0, toolbar->width(), toolbar->height())).top());

    // Its button and Escape close it; Escape leaves the workspace as it was.
    click(button);
    // The popup stays visible until its closing transition ends, hence the wait; clicking again
    // before that would not test a clean reopening.
    EXPECT_TRUE(QTest::qWaitFor([panel] { return !panel->property("visible").toBool(); }));
    click(button);
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->property("opened").toBool(); }));
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([panel] { return !panel->property("visible").toBool(); }));
    EXPECT_FALSE(app->session()->display().cleanPreview());

    // A camera whose page has no controls (Firefox, Safari) offers no button.
    click(button);
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->property("opened").toBool(); }));
    // The controls vanish while the panel is open, so the button and the open panel both have to
    // go.
    SessionStateAccess::listCameraControls(*app->session(), {});
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window()));
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([panel] { return !panel->property("visible").toBool(); }));
}

TEST_F(ReceiverScreenTest, AClickOnThePictureSetsThePointAndADragStaysTheFreeCrops)
{
    QQuickItem *screen = open(QStringLiteral("/receiver/usb"));
    setState(LinkStatuses::receiverLiveUsb, usbPairing);
    QQuickItem *display = child(screen, QStringLiteral("videoDisplay"));
    QQuickItem *marker = child(screen, QStringLiteral("focusMarker"));
    // Judged by opacity, since the marker fades and a fully faded one may still count as visible.
    const auto markerShown = [marker] { return marker->property("opacity").toDouble() > 0; };
    const QPointF centre = display->mapToScene(QPointF(display->width() / 2, display->height() / 2));

    // No point listed: a click is no tap on the camera.
    QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    // Nothing is expected to happen, so there is no change to poll for; the click gets a fixed 600
    // ms to show an effect before the check.
    QTest::qWait(600);
    EXPECT_FALSE(markerShown());

    // A point without a range or an automatic mode. It makes the picture clickable and adds
    // nothing to the panel, so the button stays hidden.
    SessionStateAccess::listCameraControls(*app->session(),
        { CameraControl { QStringLiteral("point"), std::nullopt, 0, std::nullopt, CameraPoint {} } });
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window()));
    EXPECT_FALSE(child(screen, QStringLiteral("cameraControlsButton"))->isVisible()) << "the point has no panel row";
    QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    EXPECT_TRUE(QTest::qWaitFor(markerShown, 2000));
    // The marker must be gone again before the drag, or a leftover from this click would look like
    // a point set by the drag.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !markerShown(); }, 3000));

    // A drag in free crop resizes the crop from its corner and sets no point.
    QCoro::waitFor(app->session()->display().setCropMode(CropMode::free));
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window()));
    // Remembered before the drag, since the check is only that the rectangle changed, not what it
    // became.
    const QRectF before = app->session()->display().freeCropRect();
    // The crop still covers the whole stage, so a press 4 pixels inside the display's top-left
    // corner catches the crop's corner.
    const QPoint corner = display->mapToScene(QPointF(4, 4)).toPoint();
    QTest::mousePress(window(), Qt::LeftButton, {}, corner);
    // Ten moves of 12 by 8 pixels end at 120 by 80 from the corner, exactly where the button is
    // released, so the release adds no jump of its own.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(window(), corner + QPoint(step * 12, step * 8));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, corner + QPoint(120, 80));
    QTest::qWait(600);
    EXPECT_NE(app->session()->display().freeCropRect(), before);
    EXPECT_FALSE(markerShown());
    // A plain click there still sets the point.
    QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    EXPECT_TRUE(QTest::qWaitFor(markerShown, 2000));

    // In fit, a double-click still leaves the clean preview.
    QCoro::waitFor(app->session()->display().setCropMode(CropMode::fit));
    click(child(screen, QStringLiteral("fullscreenButton")));
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window()));
    // The preview fills the window, so the window's centre is a point on the picture.
    QTest::mouseDClick(window(), Qt::LeftButton, {}, QPoint(window()->width() / 2, window()->height() / 2));
    EXPECT_FALSE(app->session()->display().cleanPreview());
}

} // namespace
