// SPDX-License-Identifier: MIT
// The Linux update route end to end: a real HTTPS server on loopback with a
// certificate only this test trusts, a private D-Bus daemon with a PackageKit
// stand-in, and the updater the settings screen reads.
#include "application/updates/platform_updater.h"
#include "data/services/updates/linux_package_route.h"
#include "support/https_test_server.h"
#include "support/manual_clock.h"
#include "support/package_kit_stand_in.h"
#include "support/private_dbus.h"
#include "support/qt_printers.h"
#include "support/test_signing_key.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const ReleaseVersion running(0, 1, 9, 13);

QByteArray packageBytes()
{
    // 300 * 1024 is 307200 bytes. The fixed seed gives the same contents on each run, so a failure
    // can be repeated.
    QByteArray bytes(300 * 1024, '\0');
    QRandomGenerator generator(22);
    for (char &byte : bytes)
        byte = char(generator.generate() & 0xff);
    return bytes;
}

class LinuxPackageRouteTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The members are built before SetUp runs, so an empty address here means the daemon did
        // not start; skipping keeps that from counting as a failure.
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not available";
        ASSERT_TRUE(packageKit.isRegistered());
    }

    // The feed, signed, listing `items`.
    void serveFeed(const QByteArray &items, std::optional<QByteArray> signature = std::nullopt)
    {
        // The signature covers these exact bytes, so the text is built once and the same array is
        // both signed and served.
        const QByteArray text = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" "
                                "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
            + items + "</channel></rss>";
        server.serve(QStringLiteral("/linux-appcast.xml"), { 200, text, {}, -1 });
        server.serve(QStringLiteral("/linux-appcast.xml.sig"), { 200, signature.value_or(key.sign(text).toBase64()), {}, -1 });
    }

    QByteArray item(const QByteArray &version, qint64 length, const QByteArray &signature,
        const QString &path = QStringLiteral("/kestrova_0.1.10.1.deb"))
    {
        return "<item><sparkle:version>" + version + "</sparkle:version><enclosure url=\""
            + server.url(path).toEncoded() + "\" length=\"" + QByteArray::number(length)
            + "\" type=\"application/vnd.debian.binary-package\" sparkle:edSignature=\"" + signature.toBase64()
            + "\"/></item>";
    }

    // The newer release, listed with the right length and signature.
    void offerNewer(HttpsTestServer::Answer answer)
    {
        // Length and signature describe `package` whatever `answer` holds. Tests rely on that:
        // they pass an answer with other bytes and the feed still promises the real package.
        serveFeed(item("0.1.10+1", package.size(), key.sign(package)));
        server.serve(QStringLiteral("/kestrova_0.1.10.1.deb"), std::move(answer));
    }

    std::unique_ptr<PlatformUpdater> makeUpdater()
    {
        LinuxPackageRoute::Settings settings { server.url(QStringLiteral("/linux-appcast.xml")), key.publicKey(), running,
            downloads.filePath(QStringLiteral("updates")), QStringLiteral("/bin/true") };
        // A name of its own: a connection to an earlier test's daemon lives on
        // under its name, closed.
        static int connections = 0;
        // connectToBus returns the existing connection when the name is taken, hence the counter:
        // the first updater gets kestrova-route-1, the next kestrova-route-2.
        auto route = std::make_unique<LinuxPackageRoute>(std::move(settings),
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("kestrova-route-%1").arg(++connections)));
        // The server's certificate is not in the system's store, so without this configuration the
        // requests would fail in the TLS handshake.
        route->setSslConfiguration(server.clientConfiguration());
        return std::make_unique<PlatformUpdater>(UpdateMechanism::linuxPackage, std::move(route), nullptr, clock);
    }

    // Runs a check to its end and returns every phase it passed through.
    std::vector<UpdatePhase> check(PlatformUpdater &updater, bool interactive = true)
    {
        std::vector<UpdatePhase> phases;
        // The signal also fires when only the progress moves, so a phase is added just when it
        // differs from the last one. Downloading with many progress steps is still one entry.
        QObject::connect(&updater, &AppUpdater::changed, &updater, [&] {
            if (phases.empty() || phases.back() != updater.phase())
                phases.push_back(updater.phase());
        });
        QCoro::waitFor(interactive ? updater.checkNow() : updater.backgroundCheck());
        return phases;
    }

    QStringList leftInDownloads() const
    {
        // A directory that does not exist gives an empty list too, so a check that ends before any
        // download passes as clean.
        return QDir(downloads.filePath(QStringLiteral("updates"))).entryList(QDir::Files);
    }

    PrivateDbus bus;
    PackageKitStandIn packageKit { bus.address() };
    HttpsTestServer server;
    TestSigningKey key;
    ManualClock clock;
    QTemporaryDir downloads;
    const QByteArray package = packageBytes();
};

TEST_F(LinuxPackageRouteTest, ANewerSignedPackageIsDownloadedCheckedAndHandedToPackageKit)
{
    offerNewer({ 200, package, {}, -1 });
    const auto updater = makeUpdater();
    std::optional<double> lastProgress;
    // Progress may be empty again once the download is over, so the last value seen is kept here
    // instead of being read after the check.
    QObject::connect(updater.get(), &AppUpdater::changed, updater.get(), [&] {
        if (updater->downloadProgress())
            lastProgress = updater->downloadProgress();
    });
    EXPECT_EQ(check(*updater), (std::vector<UpdatePhase> { UpdatePhase::checking, UpdatePhase::downloading,
                                   UpdatePhase::installing, UpdatePhase::installed }));
    EXPECT_EQ(updater->message(), std::nullopt);
    EXPECT_EQ(lastProgress, 1.0);

    ASSERT_EQ(packageKit.installs().size(), 1u);
    const PackageKitStandIn::Install &install = packageKit.installs().front();
    EXPECT_EQ(install.contents, package);
    EXPECT_EQ(install.flags, 0u);
    EXPECT_EQ(install.hints, QStringList { QStringLiteral("interactive=true") });
    EXPECT_TRUE(install.files.constFirst().endsWith(QStringLiteral("kestrova_0.1.10.1.deb")));
    // Handed over, then cleared away.
    EXPECT_TRUE(leftInDownloads().isEmpty());
}

TEST_F(LinuxPackageRouteTest, UpToDateSaysSoAndDownloadsNothing)
{
    // Both entries must lose against 0.1.9+13: the first is the same version, the second has the
    // higher build number, 40, but the lower version. Comparing build numbers alone would offer
    // it.
    serveFeed(item("0.1.9+13", package.size(), key.sign(package)) + item("0.1.8+40", package.size(), key.sign(package)));
    const auto updater = makeUpdater();
    EXPECT_EQ(check(*updater), (std::vector<UpdatePhase> { UpdatePhase::checking, UpdatePhase::upToDate }));
    // The exact list also fixes the order, feed before signature, and shows that no package was
    // requested.
    EXPECT_EQ(server.requests(), (QList<QString> { QStringLiteral("/linux-appcast.xml"), QStringLiteral("/linux-appcast.xml.sig") }));
    EXPECT_TRUE(packageKit.installs().empty());
}

TEST_F(LinuxPackageRouteTest, WhatDoesNotCheckOutIsNeverInstalled)
{
    const QString unreachable = PlatformUpdater::unreachableMessage;
    const QString badPackageSignature
        = QStringLiteral("The downloaded update failed its signature check, so it was not installed.");
    const QString badFeedSignature
        = QStringLiteral("The list of updates failed its signature check, so nothing was installed.");
    // One flipped bit leaves the size at 307200, so the length check passes and the signature has
    // to catch it.
    QByteArray tampered = package;
    tampered[1000] = char(tampered[1000] ^ 1);
    const QByteArray longer = package + "x";

    // `arrange` is a function because the cases share one server: each must set its answers just
    // before its own run, replacing those of the case before.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString message;
    };
    // The size cases, worked through: half the package is reported as 153600 bytes where 307200
    // were expected, and one byte more as 307201. Twice the size, 614400, gives the other message,
    // because that download is stopped on the way instead of being counted at its end.
    const std::vector<Case> cases {
        { "tampered package", [&] { offerNewer({ 200, tampered, {}, -1 }); }, badPackageSignature },
        { "missing package signature",
            [&] {
                serveFeed(item("0.1.10+1", package.size(), {}));
                server.serve(QStringLiteral("/kestrova_0.1.10.1.deb"), { 200, package, {}, -1 });
            },
            badPackageSignature },
        { "signature of another file",
            [&] {
                // A valid signature from the right key, but made over other bytes of the same
                // length.
                serveFeed(item("0.1.10+1", package.size(), key.sign(tampered)));
                server.serve(QStringLiteral("/kestrova_0.1.10.1.deb"), { 200, package, {}, -1 });
            },
            badPackageSignature },
        { "truncated package",
            [&] { offerNewer({ 200, package.left(package.size() / 2), {}, -1 }); },
            QStringLiteral("The downloaded update is %1 bytes where %2 were expected, so it was not installed.")
                .arg(package.size() / 2)
                .arg(package.size()) },
        { "one byte longer than listed", [&] { offerNewer({ 200, longer, {}, -1 }); },
            QStringLiteral("The downloaded update is %1 bytes where %2 were expected, so it was not installed.")
                .arg(longer.size())
                .arg(package.size()) },
        { "far longer than listed", [&] { offerNewer({ 200, package + package, {}, -1 }); },
            QStringLiteral("The update server sent more than was expected, so the download was stopped.") },
        { "connection cut mid-download", [&] { offerNewer({ 200, package, {}, 1000 }); }, unreachable },
        { "package missing on the server", [&] { offerNewer({ 404, "gone", {}, -1 }); }, unreachable },
        { "feed signed by another key",
            [&] {
                TestSigningKey other;
                serveFeed(item("0.1.10+1", package.size(), key.sign(package)), other.sign("x").toBase64());
            },
            badFeedSignature },
        { "feed signature missing",
            [&] {
                serveFeed(item("0.1.10+1", package.size(), key.sign(package)));
                // Replaces the good signature that serveFeed() has just put at this path, so it
                // must come second.
                server.serve(QStringLiteral("/linux-appcast.xml.sig"), { 404, "", {}, -1 });
            },
            unreachable },
        { "feed that is not XML",
            [&] {
                // Signed with the right key, so the signature check passes and the reading of the
                // XML is what fails.
                const QByteArray text = "<html>Service Unavailable";
                server.serve(QStringLiteral("/linux-appcast.xml"), { 200, text, {}, -1 });
                server.serve(QStringLiteral("/linux-appcast.xml.sig"), { 200, key.sign(text).toBase64(), {}, -1 });
            },
            QStringLiteral("The update server sent a list of updates Kestrova cannot read.") },
        { "huge feed",
            [&] {
                server.serve(QStringLiteral("/linux-appcast.xml"), { 200, QByteArray(3 * 1024 * 1024, ' '), {}, -1 });
            },
            QStringLiteral("The update server sent more than was expected, so the download was stopped.") },
        { "feed redirected to plain HTTP",
            [&] {
                // Host, port and path stay the same and only the scheme changes, so the refusal
                // can come from nothing but the missing HTTPS.
                QUrl plain = server.url(QStringLiteral("/linux-appcast.xml"));
                plain.setScheme(QStringLiteral("http"));
                server.serve(QStringLiteral("/linux-appcast.xml"), { 302, "", { "Location: " + plain.toEncoded() }, -1 });
            },
            QStringLiteral("The update server sent Kestrova to an address that is not secure (not HTTPS), so nothing "
                           "was downloaded.") },
        { "package redirected to plain HTTP",
            [&] {
                QUrl plain = server.url(QStringLiteral("/kestrova_0.1.10.1.deb"));
                plain.setScheme(QStringLiteral("http"));
                offerNewer({ 301, "", { "Location: " + plain.toEncoded() }, -1 });
            },
            QStringLiteral("The update server sent Kestrova to an address that is not secure (not HTTPS), so nothing "
                           "was downloaded.") },
        { "PackageKit refuses",
            [&] {
                offerNewer({ 200, package, {}, -1 });
                packageKit.finishWith(2, QStringLiteral("Failed to obtain authentication."));
            },
            QStringLiteral("The update was not installed: Failed to obtain authentication.") },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        packageKit.finishWith(1);
        test.arrange();
        const auto updater = makeUpdater();
        check(*updater);
        EXPECT_EQ(updater->phase(), UpdatePhase::failed);
        EXPECT_EQ(updater->message(), test.message);
        // A rejected download must not stay on disk, and neither may the one PackageKit turned
        // down.
        EXPECT_TRUE(leftInDownloads().isEmpty()) << leftInDownloads().join(u' ').toStdString();
    }
    // Only the package PackageKit itself turned down ever reached it.
    ASSERT_EQ(packageKit.installs().size(), 1u);
    EXPECT_EQ(packageKit.installs().front().contents, package);
}

TEST_F(LinuxPackageRouteTest, ABackgroundCheckKeepsAnUnreachableServerQuietButNotARefusal)
{
    // This answer means the server is out of reach for now. A check nobody asked for returns to
    // idle with no message, where an interactive one would report a failure.
    server.serve(QStringLiteral("/linux-appcast.xml"), { 503, "busy", {}, -1 });
    auto updater = makeUpdater();
    check(*updater, false);
    EXPECT_EQ(updater->phase(), UpdatePhase::idle);
    EXPECT_EQ(updater->message(), std::nullopt);

    // 10 bytes where 307200 are listed is a refusal, not an outage, so it is shown even though the
    // check runs in the background.
    offerNewer({ 200, package.left(10), {}, -1 });
    updater = makeUpdater();
    check(*updater, false);
    EXPECT_EQ(updater->phase(), UpdatePhase::failed);
    EXPECT_TRUE(packageKit.installs().empty());
}

TEST_F(LinuxPackageRouteTest, TheInstalledProgramFindsPackageKitOnTheBusTheEnvironmentNames)
{
    // The variable belongs to the whole process. It is removed right after defaultBus() has read
    // it and before the first assertion, since an assertion that returns early would leave it set
    // for later tests.
    qputenv("KESTROVA_PACKAGEKIT_BUS", bus.address().toUtf8());
    QDBusConnection found = PackageKitInstaller::defaultBus();
    qunsetenv("KESTROVA_PACKAGEKIT_BUS");
    ASSERT_TRUE(found.isConnected());
    offerNewer({ 200, package, {}, -1 });
    // Built by hand because makeUpdater() connects by address; the rest is the same, so success
    // here depends on the connection that was found.
    LinuxPackageRoute::Settings settings { server.url(QStringLiteral("/linux-appcast.xml")), key.publicKey(), running,
        downloads.filePath(QStringLiteral("updates")), QStringLiteral("/bin/true") };
    auto route = std::make_unique<LinuxPackageRoute>(std::move(settings), found);
    route->setSslConfiguration(server.clientConfiguration());
    PlatformUpdater updater(UpdateMechanism::linuxPackage, std::move(route), nullptr, clock);
    check(updater);
    EXPECT_EQ(updater.phase(), UpdatePhase::installed);
    EXPECT_EQ(packageKit.installs().size(), 1u);
}

} // namespace
