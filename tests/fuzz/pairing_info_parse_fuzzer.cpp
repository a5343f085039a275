// SPDX-License-Identifier: MIT
// Pairing links come from QR codes, the clipboard and deep links: any bytes at
// all. parse must either return a record or throw a FormatError, and a record
// it returns must hold no control character in any field: the host and token
// end up in a request head, the quality on screen.
#include "domain/errors/format_error.h"
#include "domain/models/pairing_info.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// C0, DEL and C1, spelled out rather than asked of the parser's own helpers.
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u < 0xA0);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const PairingInfo info = PairingInfo::parse(text);
        if (hasControlCharacter(info.host()) || hasControlCharacter(info.token())
            || hasControlCharacter(info.quality().value_or(QString())))
            std::abort();
        // A parsed record must survive its own round trip unchanged.
        const PairingInfo again = PairingInfo::parse(info.uriText());
        if (!(again == info))
            std::abort();
        (void)info.websocketUri();
    } catch (const FormatError &) {
    }
    return 0;
}
