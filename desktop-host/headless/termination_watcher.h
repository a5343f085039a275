// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>

// Tells the main thread that the user or the system asked the program to
// end: SIGINT and SIGTERM on Linux, Ctrl-C, Ctrl-Break and closing the console
// on Windows. Each platform's folder has its one implementation.
class TerminationWatcher : public QObject {
    Q_OBJECT

public:
    // The watcher of this platform, listening from now on.
    static std::unique_ptr<TerminationWatcher> create();

Q_SIGNALS:
    void terminationRequested();

protected:
    TerminationWatcher() = default;
};
