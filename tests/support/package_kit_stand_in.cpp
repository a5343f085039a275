// SPDX-License-Identifier: MIT
#include "support/package_kit_stand_in.h"

#include "support/package_kit_stand_in_transaction.h"

#include <QDBusMessage>
#include <QFile>
#include <QTimer>

namespace {
// Plays the package service on a test's bus: it hands out transaction objects, records the
// installs they report and ends them with signals. The outcome comes from finishWith and is read
// when the signals go out, not when the install is recorded.
const QString service = QStringLiteral("org.freedesktop.PackageKit");
const QString transactionInterface = QStringLiteral("org.freedesktop.PackageKit.Transaction");
} // namespace

PackageKitStandIn::PackageKitStandIn(const QString &busAddress)
    : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("packagekit-stand-in")))
{
    // The object is exported before the name is claimed, so a client that sees the service finds
    // the object. A failed step skips the rest and leaves m_registered false.
    m_registered = m_bus.isConnected()
        && m_bus.registerObject(QStringLiteral("/org/freedesktop/PackageKit"), this, QDBusConnection::ExportAllSlots)
        && m_bus.registerService(service);
}

PackageKitStandIn::~PackageKitStandIn()
{
    m_bus.unregisterService(service);
    QDBusConnection::disconnectFromBus(QStringLiteral("packagekit-stand-in"));
}

QDBusObjectPath PackageKitStandIn::CreateTransaction()
{
    // Numbered from 1, giving "/1_stand_in" and then "/2_stand_in", so signals can be matched to
    // their transaction.
    const QString path = QStringLiteral("/%1_stand_in").arg(m_next++);
    m_transactions.push_back(std::make_unique<PackageKitStandInTransaction>(*this, path));
    // Exported before the path is returned, so the client can call it at once.
    m_bus.registerObject(path, m_transactions.back().get(), QDBusConnection::ExportAllSlots);
    return QDBusObjectPath(path);
}

void PackageKitStandIn::record(Install install, const QString &path)
{
    if (!install.files.isEmpty()) {
        // Read now, because the caller may delete the file later. Just the first file is kept, and
        // one that cannot be opened leaves contents empty.
        QFile file(install.files.constFirst());
        if (file.open(QIODevice::ReadOnly))
            install.contents = file.readAll();
    }
    m_installs.push_back(std::move(install));
    // As PackageKit does: the call returns, the signals follow.
    QTimer::singleShot(0, this, [this, path] {
        if (!m_error.isEmpty()) {
            QDBusMessage error = QDBusMessage::createSignal(path, transactionInterface, QStringLiteral("ErrorCode"));
            // The uint matters: D-Bus signatures are typed, and a plain int would be sent as a
            // signed value.
            error << uint(4) << m_error;
            m_bus.send(error);
        }
        QDBusMessage finished = QDBusMessage::createSignal(path, transactionInterface, QStringLiteral("Finished"));
        finished << m_exit << uint(10);
        m_bus.send(finished);
    });
}
