// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// What the command line asked for. Parsing never exits the process: it
// returns either the options or a usage error that the caller prints (exit 2).
struct HeadlessOptions {
    enum class Command { window, version, help, receive, send, settingsGet, settingsSet, settingsList };

    Command command = Command::window;
    bool json = false;
    QString interfaceName; // receive --interface
    QString quality; // receive --quality
    QString transport = QStringLiteral("wifi"); // receive --transport
    QString link; // send LINK, or a deep link given to the window
    QString key; // settings get/set
    QString value; // settings set

    struct UsageError {
        QString message;
    };

    static std::variant<HeadlessOptions, UsageError> parse(const QStringList &arguments);
    static QString usage();
};
