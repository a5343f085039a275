// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

// Standard input's bytes on the main thread, as they come, without blocking
// the event loop: from a terminal, a pipe or a file. Each platform's folder
// has its one implementation.
class CommandInput : public QObject {
    Q_OBJECT

public:
    // This process's standard input, read from now on.
    static std::unique_ptr<CommandInput> standardInput();

Q_SIGNALS:
    void received(const QByteArray &bytes);
    // The input was closed; nothing more comes.
    void ended();

protected:
    CommandInput() = default;
};
