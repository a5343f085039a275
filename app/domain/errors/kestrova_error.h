// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every failure the app raises on purpose. `text()` is the error's
// text form: what a failure status carries as its `error` and what the user
// may read, so it is always a finished sentence or a fixed phrase.
class KestrovaError : public std::exception {
public:
    explicit KestrovaError(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) { }

    const QString &text() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};
