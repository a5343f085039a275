// SPDX-License-Identifier: MIT
// The Linux update feed comes from the network; whatever it holds, parsing
// ends in a feed or a FormatError, and every item it keeps has an HTTPS
// package, a positive length and a signature that is empty or 64 bytes.
#include "data/services/updates/appcast_feed.h"
#include "domain/errors/format_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Random bytes rarely get past the XML prolog; the odd inputs go inside a
// well-formed feed instead, as one item's insides, so the item rules run.
QByteArray feedAround(const QByteArray &inside)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
        + inside + "</item></channel></rss>";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QByteArray text = data[0] & 1 ? feedAround(bytes) : bytes;
    try {
        const AppcastFeed feed = AppcastFeed::parse(text);
        for (const AppcastItem &item : feed.items()) {
            if (item.package.scheme() != QLatin1String("https") || item.length <= 0
                || (!item.signature.isEmpty() && item.signature.size() != 64))
                std::abort();
        }
        (void)feed.newestAbove(ReleaseVersion(0, 1, 9, 13));
    } catch (const FormatError &) {
    }
    return 0;
}
