// SPDX-License-Identifier: MIT
#include "data/services/signaling/http_request_head.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Checks how the head of an HTTP request is found, parsed and judged as a WebSocket upgrade.
// findEnd() tells where the head stops in the bytes received so far, parse() then accepts or
// refuses it as a whole, and only an accepted head can be asked for its path, query, headers and
// upgrade state. Malformed or oversized heads give no object at all, while a sound request that is
// merely not an upgrade parses and answers false.
std::optional<HttpRequestHead> parse(const QByteArray &head)
{
    return HttpRequestHead::parse(head);
}

TEST(HttpRequestHeadTest, ReadsRequestLineHeadersAndQuery)
{
    const QByteArray text = "GET /ws?a=1&token=ab%2Bc+d&token=second HTTP/1.1\r\n"
                            "Host: 10.0.0.5:8090\r\n"
                            "X-Kestrova-Token:   abc  \r\n"
                            "Connection: keep-alive, Upgrade\r\n"
                            "Upgrade: websocket\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                            "Sec-WebSocket-Version: 13\r\n"
                            "\r\n";
    // The result is the offset just past the blank line, so bytes that arrived behind the head are
    // not counted in it.
    ASSERT_EQ(HttpRequestHead::findEnd(text + "frame bytes"), text.size());
    const auto head = parse(text);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method(), "GET");
    EXPECT_EQ(head->path(), "/ws");
    // %2B decodes to a plus sign and a literal + to a space, so ab%2Bc+d becomes "ab+c d". A
    // repeated name gives all its values in order.
    EXPECT_EQ(head->queryValues("token"), QList<QByteArray>({ "ab+c d", "second" }));
    // Header names match in any case, and the spaces around the value are trimmed.
    EXPECT_EQ(head->headerValues("x-kestrova-TOKEN"), QList<QByteArray>({ "abc" }));
    // Connection holds a comma-separated list, so the token must be found behind keep-alive and
    // despite its capital U.
    EXPECT_TRUE(head->headerHasToken("connection", "upgrade"));
    EXPECT_TRUE(head->isWebSocketUpgrade());
    EXPECT_TRUE(head->headerValues("origin").isEmpty());
}

TEST(HttpRequestHeadTest, IncompleteHeadHasNoEnd)
{
    // The last header line is finished but the blank line has not come, so -1 means the head is
    // still incomplete.
    EXPECT_EQ(HttpRequestHead::findEnd("GET / HTTP/1.1\r\nHost: x\r\n"), -1);
    EXPECT_EQ(HttpRequestHead::findEnd(""), -1);
}

TEST(HttpRequestHeadTest, RefusesMalformedHeads)
{
    // Kept as an array so that sizeof gives its full length. Built from a plain C string, the
    // QByteArray would stop at the NUL and lose the part under test. The - 1 leaves out the
    // terminator.
    static const char nulInValue[] = "GET /ws HTTP/1.1\r\nA: b\0c\r\n\r\n";
    const struct {
        const char *why;
        QByteArray head;
    } cases[] = {
        { "empty", "\r\n\r\n" },
        { "no version", "GET /ws\r\n\r\n" },
        { "HTTP/2 in a text head", "GET /ws HTTP/2\r\n\r\n" },
        { "double space", "GET  /ws HTTP/1.1\r\n\r\n" },
        { "space in target", "GET /w s HTTP/1.1\r\n\r\n" },
        { "folded header", "GET /ws HTTP/1.1\r\nA: b\r\n c\r\n\r\n" },
        { "space before colon", "GET /ws HTTP/1.1\r\nHost : x\r\n\r\n" },
        { "no colon", "GET /ws HTTP/1.1\r\nHost\r\n\r\n" },
        { "bare CR in a value", "GET /ws HTTP/1.1\r\nA: b\rc\r\n\r\n" },
        { "NUL in a value", QByteArray(nulInValue, sizeof(nulInValue) - 1) },
        { "control character in target", "GET /w\x01s HTTP/1.1\r\n\r\n" },
        { "not ending in a blank line", "GET /ws HTTP/1.1\r\n" },
    };
    for (const auto &c : cases)
        EXPECT_FALSE(parse(c.head)) << c.why;
}

TEST(HttpRequestHeadTest, BoundsSizeAndHeaderCount)
{
    QByteArray head = "GET /ws HTTP/1.1\r\n";
    // Fills the head with exactly the permitted number of headers, so the one added below is the
    // first over the limit.
    for (int i = 0; i < HttpRequestHead::maxHeaderCount; ++i)
        head += "X-" + QByteArray::number(i) + ": v\r\n";
    EXPECT_TRUE(parse(head + "\r\n"));
    EXPECT_FALSE(parse(head + "X-one-more: v\r\n\r\n"));

    const QByteArray prefix = "GET /ws HTTP/1.1\r\nX: ";
    // The 4 is the closing CRLF CRLF, which makes the whole head exactly maxSize bytes long, the
    // largest that is accepted.
    const QByteArray fits = prefix + QByteArray(HttpRequestHead::maxSize - prefix.size() - 4, 'a') + "\r\n\r\n";
    EXPECT_TRUE(parse(fits));
    EXPECT_FALSE(parse(prefix + QByteArray(HttpRequestHead::maxSize, 'a') + "\r\n\r\n"));
}

TEST(HttpRequestHeadTest, WebSocketUpgradeNeedsEveryPart)
{
    const QByteArray valid = "GET /ws HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                             "Sec-WebSocket-Key: k\r\nSec-WebSocket-Version: 13\r\n\r\n";
    // The unbroken request has to pass first, or the refusals below would prove nothing about the
    // part each one changes.
    ASSERT_TRUE(parse(valid)->isWebSocketUpgrade());
    const struct {
        const char *why;
        QByteArray from;
        QByteArray to;
    } breaks[] = {
        { "not GET", "GET ", "HEAD " },
        { "HTTP/1.0", "HTTP/1.1", "HTTP/1.0" },
        { "no Connection upgrade", "Connection: Upgrade", "Connection: keep-alive" },
        { "other Upgrade", "Upgrade: websocket", "Upgrade: h2c" },
        { "no key", "Sec-WebSocket-Key: k\r\n", "" },
        { "empty key", "Sec-WebSocket-Key: k", "Sec-WebSocket-Key:" },
        { "old version", "Version: 13", "Version: 8" },
    };
    // Each case changes one part of a fresh copy. The results must still parse, since the optional
    // is dereferenced unchecked, so it is isWebSocketUpgrade() that says no, even for HTTP/1.0.
    for (const auto &b : breaks)
        EXPECT_FALSE(parse(QByteArray(valid).replace(b.from, b.to))->isWebSocketUpgrade()) << b.why;
}

} // namespace
