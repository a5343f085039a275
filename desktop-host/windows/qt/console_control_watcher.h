// SPDX-License-Identifier: MIT
#pragma once

#include "console_control_handler.h"
#include "headless/termination_watcher.h"

// Ctrl-C, Ctrl-Break and a closed console as a request to end, on the main
// thread: the system calls the handler on a thread of its own.
class ConsoleControlWatcher : public TerminationWatcher {
    Q_OBJECT

public:
    ConsoleControlWatcher();

private:
    ConsoleControlHandler m_handler;
};
