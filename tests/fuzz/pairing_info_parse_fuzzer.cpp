// SPDX-License-Identifier: MIT
// Pairing links come from QR codes, the clipboard and deep links: any bytes at
// all. parse must either return a record or throw a FormatError.
#include "domain/errors/format_error.h"
#include "domain/models/pairing_info.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const PairingInfo info = PairingInfo::parse(text);
        // A parsed record must survive its own round trip unchanged.
        const PairingInfo again = PairingInfo::parse(info.uriText());
        if (!(again == info))
            std::abort();
        (void)info.websocketUri();
    } catch (const FormatError &) {
    }
    return 0;
}
