// SPDX-License-Identifier: MIT
#pragma once

#include "domain/errors/kestrova_error.h"

// A channel call that no native handler answered: the channel has no handler
// on this platform, or its handler does not know the method.
class MissingPluginException : public KestrovaError {
public:
    MissingPluginException(const QString &channel, const QString &method)
        : KestrovaError(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel))
    {
    }
};
