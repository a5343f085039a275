// SPDX-License-Identifier: MIT
#include "presentation/router.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

std::vector<Router::Route> routes()
{
    return {
        { QStringLiteral("/"), QStringLiteral("HomeScreen"), {} },
        { QStringLiteral("/home"), QStringLiteral("HomeScreen"), {} },
        { QStringLiteral("/help"), QStringLiteral("HelpScreen"), {} },
        { QStringLiteral("/camera/wifi"), QStringLiteral("SenderScreen"),
            [](const QVariant &extra) {
                return QVariantMap { { QStringLiteral("pairing"), extra }, { QStringLiteral("transport"), "wifi" } };
            } },
    };
}

TEST(RouterTest, PushAddsAPageThatBackLeavesAndGoReplacesTheStack)
{
    Router router(routes(), QStringLiteral("/"));
    QSignalSpy pushed(&router, &Router::pushed);
    QSignalSpy replaced(&router, &Router::replaced);
    QSignalSpy popped(&router, &Router::popped);

    router.push(QStringLiteral("/help"));
    EXPECT_EQ(router.path(), "/help");
    EXPECT_EQ(router.screen(), "HelpScreen");
    EXPECT_EQ(router.depth(), 2);
    EXPECT_TRUE(router.pop());
    EXPECT_EQ(router.path(), "/");

    router.push(QStringLiteral("/help"));
    router.go(QStringLiteral("/home"));
    EXPECT_EQ(router.depth(), 1);
    EXPECT_FALSE(router.canGoBack());
    EXPECT_FALSE(router.pop()) << "back on the only page stays there";
    EXPECT_EQ(router.path(), "/home");

    EXPECT_EQ(pushed.count(), 2);
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_EQ(popped.count(), 1);
}

TEST(RouterTest, TheExtraValueReachesTheScreenArgumentsOfThatNavigationOnly)
{
    Router router(routes(), QStringLiteral("/"));
    router.go(QStringLiteral("/camera/wifi"), QStringLiteral("link"));
    EXPECT_EQ(router.arguments().value("pairing").toString(), "link");
    EXPECT_EQ(router.arguments().value("transport").toString(), "wifi");
    EXPECT_EQ(router.current().extra.toString(), "link");

    router.go(QStringLiteral("/camera/wifi"));
    EXPECT_FALSE(router.arguments().value("pairing").isValid());
}

TEST(RouterTest, OnlyAWholePathMatchesAndAnythingElseIsNotFound)
{
    Router router(routes(), QStringLiteral("/"));
    for (const QString location : { "/help/", "/hel", "/help/more", "help", "/HELP", "" }) {
        router.go(location);
        EXPECT_EQ(router.screen(), Router::notFoundScreen) << location.toStdString();
        EXPECT_EQ(router.arguments().value("path").toString(), router.path());
    }
    // The query never selects a screen and is not part of the path shown.
    router.go(QStringLiteral("/nowhere?token=secret"));
    EXPECT_EQ(router.arguments().value("path").toString(), "/nowhere");
    router.go(QStringLiteral("/help?from=home"));
    EXPECT_EQ(router.screen(), "HelpScreen");
}

TEST(RouterTest, ADisposedRouterIgnoresNavigation)
{
    Router router(routes(), QStringLiteral("/"));
    router.dispose();
    router.push(QStringLiteral("/help"));
    router.go(QStringLiteral("/help"));
    EXPECT_EQ(router.path(), "/");
    EXPECT_EQ(router.depth(), 1);
}

} // namespace
