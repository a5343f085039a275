// SPDX-License-Identifier: MIT
#pragma once

#include "command_input.h"

#include <QByteArray>
#include <QObject>

#include <memory>

// Reads commands from standard input, one per line, without blocking the event
// loop. End of input only stops reading: a receiver started from a script with
// its input closed keeps running until it is told to stop or signalled.
class StdinCommandReader : public QObject {
    Q_OBJECT

public:
    explicit StdinCommandReader(std::unique_ptr<CommandInput> input, QObject *parent = nullptr);

Q_SIGNALS:
    void commandReceived(const QString &command, const QString &argument);

private:
    void take(const QByteArray &bytes);

    // A line longer than this is a runaway input, not a command.
    static constexpr qsizetype kMaxLine = 4096;

    std::unique_ptr<CommandInput> m_input;
    QByteArray m_buffer;
};
