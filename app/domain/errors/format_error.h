// SPDX-License-Identifier: MIT
#pragma once

#include "domain/errors/kestrova_error.h"

// Text that does not have the expected form (a pairing link, a release number).
// `source` keeps the offending text for diagnostics; it is never shown as the
// message, since it may carry a token.
class FormatError : public KestrovaError {
public:
    explicit FormatError(QString message, QString source = {})
        : KestrovaError(std::move(message)), m_source(std::move(source))
    {
    }

    const QString &source() const { return m_source; }

private:
    QString m_source;
};
