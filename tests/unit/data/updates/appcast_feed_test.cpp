// SPDX-License-Identifier: MIT
#include "data/services/updates/appcast_feed.h"

#include "domain/errors/format_error.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

const QByteArray signature = QByteArray(64, 's').toBase64();

QByteArray item(const QByteArray &version, const QByteArray &url = "https://dl.example.test/kestrova.deb",
    const QByteArray &length = "1000", const QByteArray &edSignature = signature)
{
    return "<item><title>Kestrova</title><sparkle:version>" + version
        + "</sparkle:version><sparkle:releaseNotesLink>https://dl.example.test/notes.html</sparkle:releaseNotesLink>"
          "<enclosure url=\""
        + url + "\" length=\"" + length + "\" type=\"application/vnd.debian.binary-package\" sparkle:edSignature=\""
        + edSignature + "\"/></item>";
}

QByteArray feed(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>Kestrova</title>"
        + items + "</channel></rss>";
}

TEST(AppcastFeed, ReadsItemsAndLeavesOutTheOnesThatDoNotCheckOut)
{
    struct Case {
        const char *name;
        QByteArray items;
        std::vector<QString> versions;
    };
    const std::vector<Case> cases {
        { "one item", item("0.1.10+1"), { QStringLiteral("0.1.10+1") } },
        { "several", item("0.1.10+1") + item("0.2.0.3"), { QStringLiteral("0.1.10+1"), QStringLiteral("0.2.0+3") } },
        { "no items", "", {} },
        { "bad version", item("0.1.10") + item("0.1.11+2"), { QStringLiteral("0.1.11+2") } },
        { "plain http package", item("0.1.10+1", "http://dl.example.test/k.deb"), {} },
        { "file url", item("0.1.10+1", "file:///etc/passwd"), {} },
        { "zero length", item("0.1.10+1", "https://dl.example.test/k.deb", "0"), {} },
        { "negative length", item("0.1.10+1", "https://dl.example.test/k.deb", "-5"), {} },
        { "length not a number", item("0.1.10+1", "https://dl.example.test/k.deb", "10kB"), {} },
        // Kept so that their check fails where the user sees it.
        { "short signature", item("0.1.10+1", "https://a.test/k.deb", "10", QByteArray(32, 's').toBase64()),
            { QStringLiteral("0.1.10+1") } },
        { "signature not base64", item("0.1.10+1", "https://a.test/k.deb", "10", "!!!!"),
            { QStringLiteral("0.1.10+1") } },
        { "missing signature", item("0.1.10+1", "https://a.test/k.deb", "10", ""), { QStringLiteral("0.1.10+1") } },
        { "version on the enclosure",
            "<item><enclosure url=\"https://a.test/k.deb\" length=\"10\" sparkle:version=\"1.0.0+1\" "
            "sparkle:edSignature=\""
                + signature + "\"/></item>",
            { QStringLiteral("1.0.0+1") } },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const AppcastFeed parsed = AppcastFeed::parse(feed(test.items));
        std::vector<QString> versions;
        for (const AppcastItem &entry : parsed.items())
            versions.push_back(entry.version.fullVersion());
        EXPECT_EQ(versions, test.versions);
    }
    const AppcastItem first = AppcastFeed::parse(feed(item("0.1.10+1"))).items().at(0);
    EXPECT_EQ(first.package, QUrl(QStringLiteral("https://dl.example.test/kestrova.deb")));
    EXPECT_EQ(first.releaseNotes, QUrl(QStringLiteral("https://dl.example.test/notes.html")));
    EXPECT_EQ(first.length, 1000);
    EXPECT_EQ(first.signature, QByteArray(64, 's'));
    const AppcastItem unsigned_ = AppcastFeed::parse(feed(item("0.1.10+1", "https://a.test/k.deb", "10", "!!"))).items().at(0);
    EXPECT_TRUE(unsigned_.signature.isEmpty());
}

TEST(AppcastFeed, RefusesWhatIsNoAppcast)
{
    const QByteArray billionLaughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\">"
                                     "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><rss><channel><title>&b;</title>"
                                     "</channel></rss>";
    const std::vector<QByteArray> bad {
        "",
        "not xml at all",
        "{\"items\": []}",
        "<html><body>502 Bad Gateway</body></html>",
        "<rss><channel>" + item("0.1.10+1"),
        "<rss version=\"2.0\"></rss>",
        billionLaughs,
        feed(QByteArray(AppcastFeed::maxBytes, ' ')),
    };
    for (const QByteArray &text : bad) {
        SCOPED_TRACE(text.left(60).toStdString());
        EXPECT_THROW(AppcastFeed::parse(text), FormatError);
    }
}

TEST(AppcastFeed, NewestAboveTheRunningRelease)
{
    const AppcastFeed parsed = AppcastFeed::parse(feed(item("0.1.9+13") + item("0.1.10+2") + item("0.1.9+14")));
    const ReleaseVersion running(0, 1, 9, 13);
    EXPECT_EQ(parsed.newestAbove(running)->version, ReleaseVersion(0, 1, 10, 2));
    EXPECT_EQ(parsed.newestAbove(ReleaseVersion(0, 1, 10, 2)), std::nullopt);
}

} // namespace
