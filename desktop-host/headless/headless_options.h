// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// What the command line asked for. Parsing never exits the process: it
// returns either the options or a usage error that the caller prints
// (exitUsage).
struct HeadlessOptions {
    enum class Command { window, version, help, receive, send, settingsGet, settingsSet, settingsList,
        settingsRemembered, settingsForget };

    Command command = Command::window;
    bool json = false;
    // receive/send: keep running after a failed start instead of exiting.
    bool stay = false;
    QString interfaceName; // receive --interface
    QString quality; // receive --quality
    QString transport = QStringLiteral("wifi"); // receive --transport
    QString link; // send LINK, or a deep link given to the window
    // send --remembered: the receiver that last remembered this camera, no link.
    bool remembered = false;
    QString key; // settings get/set
    QString value; // settings set

    struct UsageError {
        QString message;
    };

    // What `receive` and `send` exit with, for scripts.
    static constexpr int exitEnded = 0; // quit, SIGTERM or SIGINT
    static constexpr int exitStartFailed = 1; // a start failed and nothing runs
    static constexpr int exitUsage = 2; // bad arguments or an unusable link

    static std::variant<HeadlessOptions, UsageError> parse(const QStringList &arguments);
    static QString usage();
};
