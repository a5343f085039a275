// SPDX-License-Identifier: MIT
#pragma once

#include "domain/errors/kestrova_error.h"

// A file the app needed could not be read, written or removed.
class FileSystemError : public KestrovaError {
public:
    using KestrovaError::KestrovaError;
};
