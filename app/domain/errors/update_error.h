// SPDX-License-Identifier: MIT
#pragma once

#include "domain/errors/kestrova_error.h"

// Why an update check ended before an update was installed. The kind decides
// what the user sees: an unreachable server is the one failure a background
// check keeps quiet about; an update that does not check out, or one the
// system would not install, is always shown with this error's text.
class UpdateError : public KestrovaError {
public:
    enum class Kind {
        // The server or the network: try again later.
        unreachable,
        // What came does not check out (signature, length, an insecure
        // redirect, an unreadable feed); nothing was installed.
        refused,
        // The package was good but the system did not install it.
        notInstalled,
    };

    UpdateError(Kind kind, QString text) : KestrovaError(std::move(text)), m_kind(kind) { }

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};
