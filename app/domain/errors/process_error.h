// SPDX-License-Identifier: MIT
#pragma once

#include "domain/errors/kestrova_error.h"

// An external program could not be run to its end (not found, not
// executable, crashed, or timed out).
class ProcessError : public KestrovaError {
public:
    using KestrovaError::KestrovaError;
};
