// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

struct ProcessResult;

// The ADB runs of a USB session, as argument lists, and what their output
// means. ADB's own exit code is not enough: `am start` on the phone ends with
// 0 whether or not an activity opened.
class AdbCommands {
public:
    // Makes the phone's loopback `port` lead to this computer's same port,
    // replacing a forward of that port left by an earlier session.
    static QStringList reverse(const QString &serial, quint16 port);
    static QStringList removeReverse(const QString &serial, quint16 port);
    // Asks the phone to open `address` in its browser. The address becomes
    // part of a command line for the phone's shell, so only the characters
    // a page address of ours holds are let through, inside single quotes;
    // anything else throws UsbBridgeException. With `package`, only that
    // app may take it.
    static QStringList openInBrowser(
        const QString &serial, const QString &address, const QString &package = QString());

    // Why the phone opened nothing, or none when it opened the page.
    static std::optional<QString> browserOpenFailure(const ProcessResult &result);
    // What a failed run said, shortened to one printable line.
    static QString failureReason(const ProcessResult &result);
};
