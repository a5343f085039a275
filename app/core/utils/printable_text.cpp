// SPDX-License-Identifier: MIT
#include "core/utils/printable_text.h"

// Works on its own copy, replacing characters one for one, so the length stays.
QString printableText(QString text)
{
    for (QChar &c : text) {
        if (!c.isPrint())
            c = QLatin1Char('?');
    }
    return text;
}
