// SPDX-License-Identifier: MIT
#include "data/services/usb/adb_commands.h"

#include "core/utils/printable_text.h"
#include "data/platform/process_runner.h"
#include "domain/errors/usb_bridge_exception.h"

#include <QRegularExpression>

namespace {

QString tcp(quint16 port)
{
    return QStringLiteral("tcp:%1").arg(port);
}

// A line of outside text as an error may quote it.
QString quotable(const QString &text)
{
    constexpr qsizetype kShown = 160;
    const QString line = printableText(text.trimmed().left(kShown));
    return text.trimmed().size() <= kShown ? line : line + QStringLiteral("…");
}

} // namespace

QStringList AdbCommands::reverse(const QString &serial, quint16 port)
{
    return { QStringLiteral("-s"), serial, QStringLiteral("reverse"), tcp(port), tcp(port) };
}

QStringList AdbCommands::removeReverse(const QString &serial, quint16 port)
{
    return { QStringLiteral("-s"), serial, QStringLiteral("reverse"), QStringLiteral("--remove"), tcp(port) };
}

QStringList AdbCommands::openInBrowser(const QString &serial, const QString &address, const QString &package)
{
    // Letters, digits and the punctuation of http://localhost:PORT/#token=…&quality=…:
    // nothing the phone's shell would read as a quote, a variable or a
    // command of its own.
    static const QRegularExpression safe(QStringLiteral("^http://[A-Za-z0-9:/#=&._~%-]+$"));
    if (!safe.match(address).hasMatch())
        throw UsbBridgeException(QStringLiteral("The camera page's address cannot be handed to the phone."));
    static const QRegularExpression packageName(QStringLiteral("^[A-Za-z0-9_.]*$"));
    if (!packageName.match(package).hasMatch())
        throw UsbBridgeException(QStringLiteral("The camera page's address cannot be handed to the phone."));
    // BROWSABLE lets only apps that open web links take it: a browser.
    QStringList arguments { QStringLiteral("-s"), serial, QStringLiteral("shell"), QStringLiteral("am"),
        QStringLiteral("start"), QStringLiteral("-a"), QStringLiteral("android.intent.action.VIEW"),
        QStringLiteral("-c"), QStringLiteral("android.intent.category.BROWSABLE") };
    if (!package.isEmpty())
        arguments << QStringLiteral("-p") << package;
    arguments << QStringLiteral("-d") << QLatin1Char('\'') + address + QLatin1Char('\'');
    return arguments;
}

std::optional<QString> AdbCommands::browserOpenFailure(const ProcessResult &result)
{
    if (result.exitCode != 0)
        return failureReason(result);
    // "Error: Activity not started, unable to resolve Intent …" when no
    // browser takes it; "Security exception: …" or "Exception occurred …"
    // when the phone's policy refuses. A "Warning:" (the browser was already
    // in front and took the address there) is no failure.
    const QStringList lines = (result.standardOutput + QLatin1Char('\n') + result.standardError).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("Error"), Qt::CaseInsensitive)
            || trimmed.contains(QLatin1String("Exception"), Qt::CaseInsensitive))
            return quotable(trimmed);
    }
    if (!result.standardOutput.contains(QLatin1String("Starting:")))
        return QStringLiteral("the phone did not say it opened anything");
    return std::nullopt;
}

QString AdbCommands::failureReason(const ProcessResult &result)
{
    const QString said = result.standardError.trimmed().isEmpty() ? result.standardOutput : result.standardError;
    // ADB prefixes its complaints; the rest is the part a user can act on.
    static const QRegularExpression prefix(QStringLiteral("^(adb: )?error: "));
    QString firstLine = said.trimmed().split(QLatin1Char('\n')).constFirst();
    const QString reason = quotable(firstLine.remove(prefix));
    return reason.isEmpty() ? QStringLiteral("ADB ended with code %1").arg(result.exitCode) : reason;
}
