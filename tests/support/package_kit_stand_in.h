// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class PackageKitStandInTransaction;

// Stands in for PackageKit on a private bus: answers CreateTransaction,
// takes SetHints and InstallFiles on the transaction, keeps what each file
// held when it was handed over, and finishes the transaction as told.
class PackageKitStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PackageKit")

public:
    struct Install {
        quint64 flags = 0;
        QStringList hints;
        QStringList files;
        QByteArray contents;
    };

    explicit PackageKitStandIn(const QString &busAddress);
    ~PackageKitStandIn() override;

    bool isRegistered() const { return m_registered; }
    // How InstallFiles ends: PackageKit's exit code, and an error to name first.
    void finishWith(uint exit, QString error = {})
    {
        m_exit = exit;
        m_error = std::move(error);
    }
    const std::vector<Install> &installs() const { return m_installs; }

public Q_SLOTS:
    QDBusObjectPath CreateTransaction();

private:
    friend class PackageKitStandInTransaction;
    void record(Install install, const QString &path);

    QDBusConnection m_bus;
    bool m_registered = false;
    uint m_exit = 1;
    QString m_error;
    int m_next = 1;
    std::vector<Install> m_installs;
    std::vector<std::unique_ptr<PackageKitStandInTransaction>> m_transactions;
};
