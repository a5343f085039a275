// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A D-Bus daemon of this test's own, on a socket in a temporary folder:
// services registered on it reach nothing outside the test, and the real
// system bus is never touched.
class PrivateDbus {
public:
    PrivateDbus();
    ~PrivateDbus();

    // Empty when the daemon could not be started.
    const QString &address() const { return m_address; }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};
