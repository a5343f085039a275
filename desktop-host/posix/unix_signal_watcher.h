// SPDX-License-Identifier: MIT
#pragma once

#include "headless/termination_watcher.h"

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal on the main thread, through a
// self-pipe: a signal handler may only write a byte, the event loop does the rest.
class UnixSignalWatcher : public TerminationWatcher {
    Q_OBJECT

public:
    UnixSignalWatcher();
    ~UnixSignalWatcher() override;

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
};
