// SPDX-License-Identifier: MIT
#pragma once

#include "domain/errors/kestrova_error.h"

// An operation called at a moment it cannot run (no peer yet, no camera open).
class StateError : public KestrovaError {
public:
    using KestrovaError::KestrovaError;
};
