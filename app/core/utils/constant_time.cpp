// SPDX-License-Identifier: MIT
#include "core/utils/constant_time.h"

#include <algorithm>

bool constantTimeEquals(const QByteArray &expected, const QByteArray &presented)
{
    unsigned char difference = expected.size() == presented.size() ? 0 : 1;
    const qsizetype length = std::max(expected.size(), presented.size());
    for (qsizetype i = 0; i < length; ++i) {
        const char a = i < expected.size() ? expected[i] : 0;
        const char b = i < presented.size() ? presented[i] : 0;
        difference |= static_cast<unsigned char>(a ^ b);
    }
    return difference == 0;
}
