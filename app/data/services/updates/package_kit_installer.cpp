// SPDX-License-Identifier: MIT
#include "data/services/updates/package_kit_installer.h"

#include "core/utils/printable_text.h"
#include "data/services/updates/package_kit_transaction.h"
#include "domain/errors/update_error.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>

namespace {

// Drives one PackageKit installation over D-Bus as a fixed chain: create a transaction, subscribe
// to its signals, set the hints, start InstallFiles and wait for the end. Each call needs a proper
// reply before the next is sent. A failure at any step goes through notInstalled(), which cuts the
// reason to 300 characters, passes it through printableText() and throws. A reply to InstallFiles
// does not settle the outcome, so that is read from the transaction's exit code.
[[noreturn]] void notInstalled(const QString &reason)
{
    throw UpdateError(UpdateError::Kind::notInstalled,
        QStringLiteral("The update was not installed: %1").arg(printableText(reason.left(300))));
}

} // namespace

QDBusConnection PackageKitInstaller::defaultBus()
{
    const QString address = qEnvironmentVariable("KESTROVA_PACKAGEKIT_BUS");
    if (address.isEmpty())
        return QDBusConnection::systemBus();
    return QDBusConnection::connectToBus(address, QStringLiteral("kestrova-packagekit"));
}

QCoro::Task<> PackageKitInstaller::install(QString packageFile)
{
    if (!m_bus.isConnected())
        notInstalled(QStringLiteral("the system bus is not available."));
    QDBusMessage create = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CreateTransaction"));
    const QDBusMessage created = co_await m_bus.asyncCall(create);
    // A reply without arguments is refused too, because constFirst() below needs one. It carries
    // no error message, hence the fallback text.
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty())
        notInstalled(created.errorMessage().isEmpty() ? QStringLiteral("PackageKit is not available.")
                                                      : created.errorMessage());
    const QString transactionPath = created.arguments().constFirst().value<QDBusObjectPath>().path();
    // Lives in the coroutine frame, so leaving by return or by exception ends the subscriptions.
    PackageKitTransaction transaction(m_bus, transactionPath);

    // "interactive" lets PackageKit ask the user through polkit.
    QDBusMessage hints = QDBusMessage::createMethodCall(
        service, transactionPath, transactionInterface, QStringLiteral("SetHints"));
    hints << QStringList { QStringLiteral("interactive=true") };
    const QDBusMessage hinted = co_await m_bus.asyncCall(hints);
    if (hinted.type() != QDBusMessage::ReplyMessage)
        notInstalled(hinted.errorMessage());

    // The flags are wrapped as qulonglong because D-Bus calls are typed: a plain int would be sent
    // as a 32-bit value where InstallFiles takes a 64-bit one.
    QDBusMessage installFiles = QDBusMessage::createMethodCall(
        service, transactionPath, transactionInterface, QStringLiteral("InstallFiles"));
    // No flags: our package is checked against our own key, not a
    // repository's, so PackageKit treats it as untrusted and asks for it.
    installFiles << QVariant::fromValue(qulonglong(0)) << QStringList { packageFile };
    const QDBusMessage installing = co_await m_bus.asyncCall(installFiles);
    if (installing.type() != QDBusMessage::ReplyMessage)
        notInstalled(installing.errorMessage());

    co_await transaction.finished();
    // If PackageKit left the bus before finishing, the exit code is still 0, so that case fails
    // here as well.
    if (transaction.exitCode() != PackageKitTransaction::exitSuccess)
        notInstalled(transaction.errorDetails().isEmpty() ? QStringLiteral("PackageKit gave up.")
                                                          : transaction.errorDetails());
}
