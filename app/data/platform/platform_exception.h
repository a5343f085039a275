// SPDX-License-Identifier: MIT
#pragma once

#include "domain/errors/kestrova_error.h"

#include <QVariant>

// An error reply of a native channel: its code, its message (empty when the
// native side gave none) and optional details.
class PlatformException : public KestrovaError {
public:
    PlatformException(QString code, QString message, QVariant details = {})
        : KestrovaError(message.isEmpty() ? code : message),
          m_code(std::move(code)),
          m_message(std::move(message)),
          m_details(std::move(details))
    {
    }

    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const QVariant &details() const { return m_details; }

private:
    QString m_code;
    QString m_message;
    QVariant m_details;
};
