// SPDX-License-Identifier: MIT
#include "data/services/updates/appcast_feed.h"

#include "domain/errors/format_error.h"

#include <QXmlStreamReader>

namespace {

// Reads an appcast in one streaming pass and picks a release from it. parse() follows the element
// depth, gathers the raw text of one item at a time and hands it to toItem() at the item's end
// tag, where it becomes an AppcastItem or is dropped. Faults of the feed as a whole throw
// FormatError. newestAbove() works on the items that were kept.
const QString sparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
const QString notAppcast = QStringLiteral("The update list is not an appcast.");

// Text as found in the feed. Nothing is judged until the item closes, because its elements may
// come in any order; a part that never came stays empty.
struct ItemParts {
    QString version;
    QString releaseNotes;
    QString url;
    QString length;
    QString signature;
};

std::optional<AppcastItem> toItem(const ItemParts &parts)
{
    std::optional<ReleaseVersion> version;
    try {
        version = ReleaseVersion::parse(parts.version);
    } catch (const FormatError &) {
        return std::nullopt;
    }
    // StrictMode rejects a malformed address instead of repairing it. The host is tested apart,
    // since an address such as "https:/file.deb" has a scheme and a path but no host.
    const QUrl package(parts.url.trimmed(), QUrl::StrictMode);
    if (!package.isValid() || package.scheme() != QLatin1String("https") || package.host().isEmpty())
        return std::nullopt;
    // The conversion fails for empty text, for trailing words as in "12 MB" and for numbers beyond
    // 64 bits.
    bool ok = false;
    const qint64 length = parts.length.trimmed().toLongLong(&ok);
    if (!ok || length <= 0)
        return std::nullopt;
    // A missing or malformed signature keeps the item: the release exists,
    // and its check must fail where the user sees why, not vanish as if
    // there were no update.
    const auto decoded = QByteArray::fromBase64Encoding(parts.signature.trimmed().toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    // An Ed25519 signature is 64 bytes; any other decoded size counts as malformed.
    const QByteArray signature = decoded && decoded.decoded.size() == 64 ? decoded.decoded : QByteArray();
    // A bad notes address costs the item only its link.
    QUrl notes(parts.releaseNotes.trimmed(), QUrl::StrictMode);
    if (!notes.isValid() || notes.scheme() != QLatin1String("https"))
        notes = QUrl();
    return AppcastItem { *version, notes, package, length, signature };
}

} // namespace

AppcastFeed AppcastFeed::parse(const QByteArray &xml)
{
    if (xml.size() > maxBytes)
        throw FormatError(QStringLiteral("The update list is too large."));
    QXmlStreamReader reader(xml);
    AppcastFeed feed;
    bool sawChannel = false;
    // Number of open elements: rss is 1, channel 2, item 3 and the fields of an item 4.
    int depth = 0;
    std::optional<ItemParts> item;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            // Entities are the way an XML file grows past its size; an
            // appcast has no use for them.
            throw FormatError(notAppcast);
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            // The end tag has already been counted, so closing an item takes the depth from 3 to
            // 2.
            if (item && depth == 2) {
                if (std::optional<AppcastItem> parsed = toItem(*item))
                    feed.m_items.push_back(std::move(*parsed));
                item.reset();
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const QStringView name = reader.name();
        const bool sparkle = reader.namespaceUri() == sparkleNamespace;
        if (depth == 1 && (name != QLatin1String("rss") || sparkle))
            throw FormatError(notAppcast);
        if (depth == 2 && name == QLatin1String("channel"))
            sawChannel = true;
        if (depth == 3 && name == QLatin1String("item") && !sparkle) {
            item.emplace();
            continue;
        }
        // Elements nested inside a field are deeper than 4 and are passed over.
        if (!item || depth != 4)
            continue;
        if (sparkle && name == QLatin1String("version")) {
            item->version = reader.readElementText();
            // readElementText() also consumes the end tag, so the loop never sees it and the depth
            // must drop here. Otherwise the item's own end tag would bring the depth to 3, not 2,
            // and the item would not be stored.
            --depth;
        } else if (sparkle && name == QLatin1String("releaseNotesLink")) {
            item->releaseNotes = reader.readElementText();
            --depth;
        } else if (!sparkle && name == QLatin1String("enclosure")) {
            const QXmlStreamAttributes attributes = reader.attributes();
            item->url = attributes.value(QLatin1String("url")).toString();
            item->length = attributes.value(QLatin1String("length")).toString();
            item->signature = attributes.value(sparkleNamespace, QLatin1String("edSignature")).toString();
            // The version element wins over the attribute, whichever comes first.
            if (const QStringView version = attributes.value(sparkleNamespace, QLatin1String("version"));
                !version.isEmpty() && item->version.isEmpty())
                item->version = version.toString();
        }
    }
    // The loop also ends on malformed or truncated XML, so items gathered before the error are
    // discarded with the feed.
    if (reader.hasError() || !sawChannel)
        throw FormatError(notAppcast);
    return feed;
}

std::optional<AppcastItem> AppcastFeed::newestAbove(const ReleaseVersion &running) const
{
    std::optional<AppcastItem> newest;
    for (const AppcastItem &item : m_items) {
        // Both comparisons are strict: the running version is not offered again, and of two equal
        // releases the first listed stays. With 2 running and 1, 3, 5, 4 listed, newest goes from
        // 3 to 5.
        if (item.version.compareTo(running) > 0 && (!newest || item.version.compareTo(newest->version) > 0))
            newest = item;
    }
    return newest;
}
