// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QString>

// Installs a local package through PackageKit on the system bus, which asks
// for the password through polkit. This program never runs the package
// manager itself and never holds root.
class PackageKitInstaller {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.PackageKit");
    static inline const QString path = QStringLiteral("/org/freedesktop/PackageKit");
    static inline const QString interface = QStringLiteral("org.freedesktop.PackageKit");
    static inline const QString transactionInterface = QStringLiteral("org.freedesktop.PackageKit.Transaction");

    explicit PackageKitInstaller(QDBusConnection bus) : m_bus(std::move(bus)) { }

    // The system bus, or the one KESTROVA_PACKAGEKIT_BUS names (a test's
    // private bus with its stand-in).
    static QDBusConnection defaultBus();

    // Throws UpdateError(notInstalled) with PackageKit's reason.
    QCoro::Task<> install(QString packageFile);

private:
    QDBusConnection m_bus;
};
