// SPDX-License-Identifier: MIT
// The camera screen in a real window over the real controller: which view a
// route opens, the confirmation of a handed-over link, the typed link and
// its errors, and the layout rules that depend on the width.
#include "ui_fixture.h"

#include "application/session_controller.h"
#include "core/utils/qr_code.h"
#include "domain/models/link_statuses.h"
#include "presentation/sender_screen_model.h"
#include "session_state_access.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>

namespace {

// The first test quotes this host and port in its expected dialog texts, so a change here means a
// change there too.
const QString link = QStringLiteral("kestrova://connect?host=10.0.0.2&port=8090&token=abcdefghijklmnopqrstuvwx");

// Each test has to call startApp() before the helpers, which work on the running window and
// session. Parts of the screen are looked up from the screen item, dialogs and the snack bar from
// the window.
class SenderScreenTest : public UiFixture {
protected:
    // The call is static, so what it clears is shared by all models in the process. googletest
    // builds a new fixture for each test, so an error reported in one test is forgotten before the
    // next one starts.
    SenderScreenTest() { SenderScreenModel::forgetReportedError(); }

    // value(0) gives null instead of asserting when senderView has no child yet.
    QQuickItem *view(QQuickItem *screen) { return child(screen, QStringLiteral("senderView"))->childItems().value(0); }

    // A Qt Quick Controls popup is a QObject and not an item, so it is searched through QObject
    // ownership from the window and read by property name. The result is null when nothing has
    // that name.
    QObject *popup(const QString &name) { return window()->findChild<QObject *>(name); }

    QQuickItem *popupItem(const QString &name) { return window()->findChild<QQuickItem *>(name); }

    void setState(const LinkStatus &status, std::optional<PairingInfo> pairing)
    {
        // Status and pairing change in one call, and nothing is connected or captured to get
        // there.
        SessionStateAccess::set(*app->session(), status, std::move(pairing));
        // Layouts settle during polish, so positions and sizes read after this call belong to the
        // new state.
        EXPECT_TRUE(QQuickTest::qWaitForPolish(window()));
    }
};

TEST_F(SenderScreenTest, AWifiLinkAsksFirstAndCancelStartsNothing)
{
    startApp();
    app->handleLink(QUrl(link));
    // No route is shown by hand here: handling the link has to bring up the camera screen by
    // itself.
    QQuickItem *screen = currentScreen();
    ASSERT_EQ(screen->objectName(), "SenderScreen");
    QObject *dialog = popup(QStringLiteral("confirmDialog"));
    ASSERT_NE(dialog, nullptr);
    // "opened" turns true only after the enter transition, whereas "visible" is already true while
    // it runs. Waiting for it keeps the clicks below from hitting a dialog still in motion.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(dialog->property("title").toString(), "Connect to Camera?");
    EXPECT_EQ(dialog->property("text").toString(),
        "Do you want to connect to 10.0.0.2:8090 and start sharing your camera and microphone?");
    EXPECT_EQ(popupItem(QStringLiteral("confirmAccept"))->property("text").toString(),
        "Connect to 10.0.0.2 and start camera");

    // A click outside does not dismiss it.
    QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(dialog->property("visible").toBool());

    click(popupItem(QStringLiteral("confirmCancel")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }));
    // Cancelling leaves the screen on its progress view, and the status still being ready shows
    // that no session was started.
    EXPECT_EQ(view(screen)->objectName(), "senderProgress");
    EXPECT_EQ(app->session()->status(), LinkStatuses::ready);
}

TEST_F(SenderScreenTest, ATypedLinkThatIsNoLinkSaysSoUnderTheSquare)
{
    startApp();
    QQuickItem *screen = show(QStringLiteral("/camera/wifi"));
    ASSERT_EQ(view(screen)->objectName(), "");
    click(child(screen, QStringLiteral("enterLinkButton")));
    QObject *dialog = popup(QStringLiteral("manualLinkDialog"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }));
    // The keys go to the window and reach whatever item has the active focus, so they may only be
    // sent once the dialog is open.
    for (const char key : std::string("hello"))
        QTest::keyClick(window(), key);
    click(popupItem(QStringLiteral("manualLinkConnect")));
    // The error is looked up on the screen and not in the dialog: a refused text is reported where
    // the scanner reports its own errors.
    QQuickItem *error = child(screen, QStringLiteral("scannerError"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }));
    EXPECT_EQ(error->property("text").toString(), "This is not a Kestrova pairing code.");
    EXPECT_EQ(app->session()->status(), LinkStatuses::ready);
}

// The test camera shows a picture of a QR code that is no Kestrova link,
// or there is no camera at all.
class SenderScreenScanTest : public SenderScreenTest {
protected:
    // Environment variables belong to the whole process and would reach the tests that follow.
    // googletest runs TearDown() even when a failed ASSERT has ended the test early.
    void TearDown() override
    {
        qunsetenv("KESTROVA_TEST_CAMERA");
        qunsetenv("KESTROVA_TEST_CAMERA_IMAGE");
    }

    QString codePicture(const QString &text)
    {
        QImage picture(480, 480, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so the background has to be filled before the code is
        // painted on it.
        picture.fill(Qt::white);
        QPainter painter(&picture);
        QrCode::encode(text)->paint(painter, QRectF(0, 0, 480, 480), 40);
        // The name is fixed, so a second call in the same test overwrites the first picture.
        const QString path = pictures.filePath(QStringLiteral("code.png"));
        EXPECT_TRUE(picture.save(path));
        return path;
    }

    // Deletes the folder and the picture when the fixture is destroyed, so the file outlasts the
    // test body that uses it.
    QTemporaryDir pictures;
};

TEST_F(SenderScreenScanTest, TheCameraInTheSquareReadsACodeThatIsNoLinkAndSaysSoOnce)
{
    // Both variables are set before startApp(), so they are in place whenever the app looks for a
    // camera.
    qputenv("KESTROVA_TEST_CAMERA", "640x480@30");
    qputenv("KESTROVA_TEST_CAMERA_IMAGE", codePicture(QStringLiteral("https://example.test/menu")).toUtf8());
    startApp();
    QQuickItem *screen = show(QStringLiteral("/camera/wifi"));
    QQuickItem *viewfinder = child(screen, QStringLiteral("viewfinder"));
    // Starting the camera and reading the code each get ten seconds instead of the five that
    // qWaitFor() allows by default.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewfinder->isVisible(); }, 10000));
    EXPECT_TRUE(child(screen, QStringLiteral("enterPairingLink"))->isVisible());
    QQuickItem *error = child(screen, QStringLiteral("scannerError"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }, 10000));
    EXPECT_EQ(error->property("text").toString(), "This is not a Kestrova pairing code.");
    EXPECT_EQ(app->session()->status(), LinkStatuses::ready);

    // Leaving the view lets the camera go.
    const QPointer<SenderScreenModel> model = screen->property("model").value<SenderScreenModel *>();
    ASSERT_NE(model, nullptr);
    show(QStringLiteral("/"));
    // Leaving the screen may destroy the model or only stop its scan, and either counts. The
    // QPointer turns null on destruction, where a plain pointer would dangle.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.isNull() || !model->isScanning(); }));
}

TEST_F(SenderScreenScanTest, WithoutACameraTheSquareOffersTheTypedLink)
{
    qputenv("KESTROVA_TEST_CAMERA", "");
    startApp();
    QQuickItem *screen = show(QStringLiteral("/camera/wifi"));
    QQuickItem *hint = child(screen, QStringLiteral("scanHint"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return hint->property("text").toString() == "No camera found: enter the pairing link instead."; }));
    EXPECT_FALSE(child(screen, QStringLiteral("viewfinder"))->isVisible());
    EXPECT_TRUE(child(screen, QStringLiteral("enterPairingLink"))->isVisible());
}

TEST_F(SenderScreenTest, TheToolbarAndTheControlsFollowTheWidth)
{
    // 519 and 520 lie on either side of the breakpoint: one pixel short the toolbar shows the
    // icon, at 520 the button.
    startApp(519);
    QQuickItem *screen = show(QStringLiteral("/camera/wifi"));
    EXPECT_TRUE(child(screen, QStringLiteral("enterLinkIcon"))->isVisible());
    EXPECT_FALSE(child(screen, QStringLiteral("enterLinkButton"))->isVisible());
    resize(520);
    EXPECT_FALSE(child(screen, QStringLiteral("enterLinkIcon"))->isVisible());
    EXPECT_TRUE(child(screen, QStringLiteral("enterLinkButton"))->isVisible());

    const PairingInfo pairing = PairingInfo::parse(link);
    setState(LinkStatuses::cameraLive, pairing);
    // The controls may appear only after setState() has returned, so findItem() is polled until it
    // no longer gives null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(screen, QStringLiteral("cameraControls")) != nullptr; }));
    QQuickItem *controls = child(screen, QStringLiteral("cameraControls"));
    QQuickItem *quality = child(screen, QStringLiteral("qualityControl"));
    QQuickItem *blackout = child(screen, QStringLiteral("blackoutControl"));
    EXPECT_EQ(quality->y(), blackout->y()); // one row of four
    // Only the controls are narrowed, while the window stays 520 wide, so the rows follow the
    // width of the controls themselves.
    controls->setWidth(279);
    // Without this wait the positions would still be those of the single row.
    EXPECT_TRUE(QQuickTest::qWaitForPolish(window()));
    EXPECT_LT(quality->y(), blackout->y()); // two rows of two
    // Two equal columns share what is left after 18: (279 - 18) / 2 = 130.5 each.
    EXPECT_DOUBLE_EQ(quality->width(), (279 - 18) / 2.0);
}

TEST_F(SenderScreenTest, AFailedSessionShowsItsBannerAndOneNoticeWithRetry)
{
    startApp();
    QQuickItem *screen = show(QStringLiteral("/camera/wifi"));
    setState(LinkStatuses::cameraPermissionDenied, PairingInfo::parse(link));
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(screen, QStringLiteral("failureBanner")) != nullptr; }));
    EXPECT_TRUE(child(screen, QStringLiteral("failureBanner"))->isVisible());
    // The label is read from the button's content item. The banner offers the settings, while the
    // snack bar below offers the retry.
    EXPECT_EQ(child(screen, QStringLiteral("bannerAction"))->property("contentItem").value<QQuickItem *>()->property(
                  "text"),
        "Open Settings");
    QObject *bar = popup(QStringLiteral("snackBar"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->property("visible").toBool(); }));
    EXPECT_EQ(bar->property("message").toString(), LinkMessages::permissionsRequired);
    EXPECT_EQ(bar->property("actionText").toString(), "Retry");
}

} // namespace
