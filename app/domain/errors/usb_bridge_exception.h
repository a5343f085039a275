// SPDX-License-Identifier: MIT
#pragma once

#include "domain/errors/kestrova_error.h"

// Raised by the USB bridge; its message is a sentence for the user and is the
// error's whole text form.
class UsbBridgeException : public KestrovaError {
public:
    using KestrovaError::KestrovaError;

    const QString &message() const { return text(); }
};
