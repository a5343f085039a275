// SPDX-License-Identifier: MIT
// The Linux update feed comes from the network; whatever it holds, parsing
// ends in a feed or a FormatError.
#include "data/services/updates/appcast_feed.h"
#include "domain/errors/format_error.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const AppcastFeed feed = AppcastFeed::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        (void)feed.newestAbove(ReleaseVersion(0, 1, 9, 13));
    } catch (const FormatError &) {
    }
    return 0;
}
