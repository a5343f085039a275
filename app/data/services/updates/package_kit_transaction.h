// SPDX-License-Identifier: MIT
#pragma once

#include "core/utils/completer.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Hears one PackageKit transaction's signals until it finishes: the error it
// names, if any, and its exit code.
class PackageKitTransaction : public QObject {
    Q_OBJECT

public:
    // PackageKit's exit code for a transaction that did what it was asked.
    static constexpr uint exitSuccess = 1;

    // Listens on `path` at once, so no signal is missed between the call
    // that starts the work and the wait.
    PackageKitTransaction(QDBusConnection bus, QString path, QObject *parent = nullptr);
    ~PackageKitTransaction() override;

    // Returns when the transaction has finished, or PackageKit left the bus.
    QCoro::Task<> finished();
    uint exitCode() const { return m_exit; }
    const QString &errorDetails() const { return m_errorDetails; }

private Q_SLOTS:
    void onErrorCode(uint code, const QString &details);
    void onFinished(uint exit, uint runtime);
    void onServiceGone();

private:
    QDBusConnection m_bus;
    QString m_path;
    Completer m_done;
    uint m_exit = 0;
    QString m_errorDetails;
};
