// SPDX-License-Identifier: MIT
#pragma once

#include "headless/command_input.h"

class QSocketNotifier;

// Standard input on Linux: the event loop watches the descriptor.
class FileDescriptorInput : public CommandInput {
    Q_OBJECT

public:
    explicit FileDescriptorInput(int fd);

private:
    void readAvailable();

    int m_fd;
    QSocketNotifier *m_notifier;
};
