// SPDX-License-Identifier: MIT
#include "data/services/updates/package_kit_transaction.h"

#include "data/services/updates/package_kit_installer.h"

#include <QDBusServiceWatcher>

// Turns the D-Bus signals of a transaction into a result a coroutine can wait for. The constructor
// subscribes, the slots store the error text and exit code, and either the end of the transaction
// or the loss of the service completes m_done, which releases finished(). The stored results are
// meant to be read after that.
PackageKitTransaction::PackageKitTransaction(QDBusConnection bus, QString path, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_path(std::move(path))
{
    const QString service = PackageKitInstaller::service;
    const QString interface = PackageKitInstaller::transactionInterface;
    m_bus.connect(service, m_path, interface, QStringLiteral("ErrorCode"), this, SLOT(onErrorCode(uint, QString)));
    m_bus.connect(service, m_path, interface, QStringLiteral("Finished"), this, SLOT(onFinished(uint, uint)));
    // If the service died, no Finished signal would come and the waiting coroutine would never go
    // on.
    auto *watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &PackageKitTransaction::onServiceGone);
}

PackageKitTransaction::~PackageKitTransaction()
{
    const QString service = PackageKitInstaller::service;
    const QString interface = PackageKitInstaller::transactionInterface;
    m_bus.disconnect(service, m_path, interface, QStringLiteral("ErrorCode"), this, SLOT(onErrorCode(uint, QString)));
    m_bus.disconnect(service, m_path, interface, QStringLiteral("Finished"), this, SLOT(onFinished(uint, uint)));
}

QCoro::Task<> PackageKitTransaction::finished()
{
    co_await m_done.wait();
}

void PackageKitTransaction::onErrorCode(uint, const QString &details)
{
    // The first error is kept; later ones do not replace it.
    if (m_errorDetails.isEmpty())
        m_errorDetails = details;
}

void PackageKitTransaction::onFinished(uint exit, uint)
{
    // Stored before completing, so that whoever is woken reads the final code.
    m_exit = exit;
    m_done.complete();
}

void PackageKitTransaction::onServiceGone()
{
    // A reason PackageKit gave itself is preferred to this general one.
    if (m_errorDetails.isEmpty())
        m_errorDetails = QStringLiteral("PackageKit stopped before the update was installed.");
    m_done.complete();
}
