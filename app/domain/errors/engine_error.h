// SPDX-License-Identifier: MIT
#pragma once

#include "domain/errors/kestrova_error.h"

// A refusal of the media engine: a description it would not apply, a device
// that cannot deliver the requested mode, a pipeline that would not start.
class EngineError : public KestrovaError {
public:
    using KestrovaError::KestrovaError;
};
