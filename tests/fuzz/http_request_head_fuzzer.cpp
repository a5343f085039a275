// SPDX-License-Identifier: MIT
// Request heads come from anyone on the local network before they have shown
// a token: parsing one must never crash, hang or read out of bounds.
#include "data/services/signaling/http_request_head.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype end = HttpRequestHead::findEnd(input);
    const auto head = HttpRequestHead::parse(input);
    if (!head)
        return 0;
    // A head that parses ends at its first blank line.
    if (end != input.size())
        std::abort();
    (void)head->path();
    (void)head->queryValues("token");
    (void)head->headerValues("X-Kestrova-Token");
    (void)head->headerHasToken("connection", "upgrade");
    (void)head->isWebSocketUpgrade();
    return 0;
}
