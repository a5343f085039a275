// SPDX-License-Identifier: MIT
#pragma once

#include "domain/errors/kestrova_error.h"

// A failure of a network socket: refused, timed out, closed during a handshake.
class SocketError : public KestrovaError {
public:
    using KestrovaError::KestrovaError;
};
