// SPDX-License-Identifier: MIT
#include "console_control_watcher.h"

// Turns the console handler's callback, which runs on another thread, into a terminationRequested
// signal through a queued call.
std::unique_ptr<TerminationWatcher> TerminationWatcher::create()
{
    return std::make_unique<ConsoleControlWatcher>();
}

ConsoleControlWatcher::ConsoleControlWatcher()
    : m_handler([this] {
          QMetaObject::invokeMethod(this, [this] { Q_EMIT terminationRequested(); }, Qt::QueuedConnection);
      })
{
}
