// SPDX-License-Identifier: MIT
#pragma once

#include "domain/errors/kestrova_error.h"

// A settings write that did not reach the disk.
class SettingsError : public KestrovaError {
public:
    using KestrovaError::KestrovaError;
};
