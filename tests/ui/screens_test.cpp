// SPDX-License-Identifier: MIT
#include "ui_fixture.h"

#include "application/session_settings.h"

#include "support/qt_printers.h"

#include <QCoro/QCoroTask>

namespace {

using HomeScreenTest = UiFixture;

// Both y and width have to match, so cards in one row with unequal widths fail as well as stacked
// ones. The coordinates are relative to each item's parent, so the comparison means something only
// for items in the same coordinate system. qFuzzyCompare accepts two exact zeros, but zero against
// a nonzero value never matches, however small the difference.
bool sideBySide(QQuickItem *first, QQuickItem *second)
{
    return qFuzzyCompare(first->y(), second->y()) && qFuzzyCompare(first->width(), second->width());
}

// True when `first` comes before `second` in reading order.
bool before(QQuickItem *first, QQuickItem *second)
{
    // A smaller y wins outright, and x decides only within one row. This lets the same check serve
    // both layouts: side by side cards differ in x, stacked ones in y.
    return first->y() < second->y() || (qFuzzyCompare(first->y(), second->y()) && first->x() < second->x());
}

TEST_F(HomeScreenTest, CompactnessNameAndCardLayoutFollowTheWidth)
{
    // The flags change at different widths, so each is listed on its own: at 470 the screen is
    // still compact but already shows the name, and at 780 it is no longer compact while the cards
    // stay stacked.
    struct Case {
        int windowWidth;
        bool compact;
        bool nameShown;
        bool cardsSideBySide;
    };
    // Wide screens keep 40 on each side, so 780 leaves the cards 700 and 800 leaves 720.
    const Case cases[] = {
        { 390, true, false, false },
        { 470, true, true, false },
        { 780, false, true, false },
        { 800, false, true, true },
        { 1280, false, true, true },
    };
    startApp();
    QQuickItem *home = show(QStringLiteral("/"));
    // Fatal on purpose, because the lookups in the loop below only make sense on the home screen.
    ASSERT_EQ(home->objectName(), "HomeScreen");
    // One running app is resized through all the widths, so the layout has to follow the window
    // live and not just at start-up.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.windowWidth);
        resize(c.windowWidth);
        EXPECT_EQ(home->property("compact").toBool(), c.compact);
        EXPECT_EQ(child(home, "brandName")->isVisible(), c.nameShown);
        QQuickItem *camera = child(home, "cameraCard");
        QQuickItem *receiver = child(home, "receiverCard");
        EXPECT_EQ(sideBySide(camera, receiver), c.cardsSideBySide);
        EXPECT_TRUE(before(camera, receiver)) << "the camera is recommended by default";
    }
}

TEST_F(HomeScreenTest, TheRecommendedRoleComesFirstWithItsBadge)
{
    startApp();
    QQuickItem *home = show(QStringLiteral("/home"));
    QQuickItem *camera = child(home, "cameraCard");
    QQuickItem *receiver = child(home, "receiverCard");
    // The text is read again at each call, so the same helper sees the badges swap after the
    // preferred role changes.
    auto badge = [](QQuickItem *card) { return findItem(card, "badge")->property("text").toString(); };

    EXPECT_TRUE(before(camera, receiver));
    EXPECT_EQ(badge(camera), "RECOMMENDED ON THIS DEVICE");
    EXPECT_EQ(badge(receiver), "COMPUTER");

    // Changing the preferred role reorders the cards while the screen shows.
    QCoro::waitFor(app->session()->settings().setPreferredRole(LinkRole::receiver));
    // The first test's table has 1280 side by side and 470 stacked, so the new order is checked
    // once by x and once by y.
    for (int width : { 1280, 470 }) {
        resize(width);
        EXPECT_TRUE(before(receiver, camera)) << width;
        EXPECT_EQ(badge(receiver), "RECOMMENDED ON THIS DEVICE");
        EXPECT_EQ(badge(camera), "PHONE");
    }
}

TEST_F(HomeScreenTest, ShowsTheTextsAndOpensTheRoutesItOffers)
{
    startApp();
    QQuickItem *home = show(QStringLiteral("/"));
    for (const char *text : { "Your best camera\nis already with you.",
             "Turn your phone into a crisp, low-latency camera for OBS, calls, and recordings — over Wi-Fi or USB.",
             "Use as camera", "Scan your computer and start streaming in seconds.", "Receive video",
             "Create a private pairing code and open an OBS-ready preview.", "Local and private", "Up to 1080p",
             "Low-latency video", "No account or cloud" }) {
        // The list holds an em dash, which takes several bytes in UTF-8; decoding it as Latin-1
        // would give different characters and the lookup would miss. A missing text is reported by
        // name and the loop goes on.
        EXPECT_NE(findText(home, QString::fromUtf8(text)), nullptr) << text;
    }

    click(child(home, "receiverCard"));
    EXPECT_EQ(currentScreen()->objectName(), "ReceiverMethodScreen");
    EXPECT_EQ(app->router()->depth(), 2) << "a role card pushes";

    // Returns to the home screen, so the help button starts again from a depth of 1.
    app->router()->pop();
    click(child(currentScreen(), "helpButton"));
    QQuickItem *help = currentScreen();
    EXPECT_EQ(help->objectName(), "HelpScreen");
    click(child(help, "backButton"));
    EXPECT_EQ(currentScreen()->objectName(), "HomeScreen");
    // A back button that pushed a fresh home screen would leave a depth of 3 here.
    EXPECT_EQ(app->router()->depth(), 1);
}

using MethodScreenTest = UiFixture;

TEST_F(MethodScreenTest, BothScreensShowTheirCardsStackedWhenNarrow)
{
    struct Case {
        const char *route;
        const char *title;
        const char *subtitle;
        const char *firstBadge;
        const char *firstTitle;
        const char *secondBadge;
        const char *secondTitle;
    };
    // The two screens list the connections in opposite order: USB comes first on the receiver,
    // Wi-Fi first on the camera.
    const Case cases[] = {
        { "/receiver", "Receive video", "Choose how your phone will send its camera feed to this computer.",
            "FASTEST SETUP", "Use USB", "WIRELESS", "Use Wi-Fi" },
        { "/camera", "Use your phone as a camera", "Choose how this phone should connect to Kestrova Receiver.",
            "WIRELESS", "Connect over Wi-Fi", "CABLE", "Connect over USB" },
    };
    startApp();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.route);
        // The previous round leaves the window at 720, so the width is reset before each screen is
        // shown.
        resize(1280);
        QQuickItem *screen = show(QString::fromLatin1(c.route));
        EXPECT_EQ(child(screen, "title")->property("text").toString(), c.title);
        EXPECT_EQ(child(screen, "subtitle")->property("text").toString(), c.subtitle);
        QQuickItem *first = child(screen, "firstCard");
        QQuickItem *second = child(screen, "secondCard");
        EXPECT_EQ(first->property("badge").toString(), c.firstBadge);
        EXPECT_EQ(first->property("title").toString(), c.firstTitle);
        EXPECT_EQ(second->property("badge").toString(), c.secondBadge);
        EXPECT_EQ(second->property("title").toString(), c.secondTitle);
        EXPECT_TRUE(sideBySide(first, second));
        // 719 and 720 pin the breakpoint to the pixel, and growing back to 720 shows that the
        // stacked layout is undone. Here the window's own width decides, whereas the home screen's
        // cards are still stacked in a 780 window.
        resize(719);
        EXPECT_FALSE(sideBySide(first, second));
        EXPECT_TRUE(before(first, second));
        resize(720);
        EXPECT_TRUE(sideBySide(first, second));
    }
}

TEST_F(MethodScreenTest, HomeReplacesTheStackSoBackDoesNotReturn)
{
    startApp();
    show(QStringLiteral("/"));
    // Puts a second entry on the stack, so the home button is pressed with a screen beneath the
    // current one.
    app->router()->push(QStringLiteral("/camera"));
    QQuickItem *method = currentScreen();
    ASSERT_EQ(method->objectName(), "CameraMethodScreen");

    click(child(method, "homeButton"));
    EXPECT_EQ(currentScreen()->objectName(), "HomeScreen");
    EXPECT_EQ(app->router()->depth(), 1);
    // pop() reports false when there is nothing to go back to.
    EXPECT_FALSE(app->router()->pop());
}

TEST_F(MethodScreenTest, ConnectOverWifiOpensTheCameraRouteWithoutAPairing)
{
    startApp();
    // The first card on the camera screen is the Wi-Fi one, as the table in the first test of this
    // group shows.
    click(child(show(QStringLiteral("/camera")), "firstCard"));
    EXPECT_EQ(app->router()->path(), "/camera/wifi");
    EXPECT_EQ(app->router()->depth(), 2);
    EXPECT_FALSE(app->router()->arguments().value("pairing").isValid());
}

using NotFoundScreenTest = UiFixture;

TEST_F(NotFoundScreenTest, UnknownPathsSayWhatWasAskedAndGoHomeReturns)
{
    startApp();
    // Routes match the whole path: a known route's prefix is no match.
    for (const char *path : { "/nowhere", "/camera/wifi/more" }) {
        QQuickItem *page = show(QString::fromLatin1(path));
        ASSERT_EQ(page->objectName(), "NotFoundScreen");
        EXPECT_EQ(page->property("title").toString(), "Page Not Found");
        EXPECT_EQ(child(page, "notFoundMessage")->property("text").toString(),
            QStringLiteral("No route found for ") + QString::fromLatin1(path));
        click(child(page, "goHome"));
        EXPECT_EQ(currentScreen()->objectName(), "HomeScreen");
        // Each round ends at the root, so the second unknown path does not start from the first
        // one's error page.
        EXPECT_EQ(app->router()->path(), "/");
    }
}

using SplashScreenTest = UiFixture;

TEST_F(SplashScreenTest, TheAnimationEndsInThePreferredWorkspace)
{
    // Stored before the app starts, so the role is already in place when the start-up screen picks
    // its destination.
    writeSettings({ { "preferredRole", "receiver" }, { "launchDirectly", false } });
    startApp();
    ASSERT_EQ(currentScreen()->objectName(), "SplashScreen");
    // The spy only records signals emitted after it is connected, so it is set up while the splash
    // screen is still current. The wait below returns at the first signal and fails after ten
    // seconds.
    QSignalSpy replaced(app->router(), &Router::replaced);
    ASSERT_TRUE(replaced.wait(10000));
    EXPECT_EQ(app->router()->path(), "/receiver");
    EXPECT_EQ(currentScreen()->objectName(), "ReceiverMethodScreen");
}

TEST_F(SplashScreenTest, APairingLinkDuringTheAnimationIsNotOverriddenByStartUp)
{
    // The stored role leads to /receiver while the link leads to /camera/wifi, so the final path
    // tells which of the two won.
    writeSettings({ { "preferredRole", "receiver" } });
    startApp();
    QQuickItem *splash = currentScreen();
    ASSERT_EQ(splash->objectName(), "SplashScreen");
    // QPointer turns null when the item is destroyed, which a plain pointer could not show.
    QPointer<QQuickItem> splashAlive(splash);
    app->handleLink(QUrl(QStringLiteral("kestrova://connect?host=10.0.0.2&port=8090&token=abcdefghijklmnopqrstuvwx")));
    EXPECT_EQ(app->router()->path(), "/camera/wifi");
    // The start-up screen leaves with the replaced stack; with it goes the
    // only thing that would have navigated after the animation.
    currentScreen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return splashAlive.isNull(); }));
    // Checked a second time because the first check ran before the splash screen was gone, when a
    // late navigation could still have followed.
    EXPECT_EQ(app->router()->path(), "/camera/wifi");
}

} // namespace
