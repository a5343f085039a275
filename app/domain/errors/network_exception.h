// SPDX-License-Identifier: MIT
#pragma once

#include "domain/errors/kestrova_error.h"

// The local network link is lost. It carries nothing but its fixed text.
class NetworkException : public KestrovaError {
public:
    NetworkException() : KestrovaError(QStringLiteral("Local network connection lost")) { }
};
