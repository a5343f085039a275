// SPDX-License-Identifier: MIT
#pragma once

#include "domain/errors/kestrova_error.h"

// A quality change the camera could not make: it went back to the quality it
// ran before and stays live. The text says both.
class QualityKeptError : public KestrovaError {
public:
    using KestrovaError::KestrovaError;
};
