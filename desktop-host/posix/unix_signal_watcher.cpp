// SPDX-License-Identifier: MIT
#include "unix_signal_watcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Carries SIGINT and SIGTERM from the signal handler to the event loop over a socket pair:
// onSignal writes a byte to one end, and the notifier on the other end calls drain, which emits
// terminationRequested. The pair is file-wide because a signal handler is given no object pointer.
int g_pipe[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[1], &byte, 1);
}

} // namespace

std::unique_ptr<TerminationWatcher> TerminationWatcher::create()
{
    return std::make_unique<UnixSignalWatcher>();
}

UnixSignalWatcher::UnixSignalWatcher()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::drain);

    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    // The default actions are back in place before the descriptors go, so onSignal is no longer
    // called for a new signal.
    if (g_pipe[0] >= 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

void UnixSignalWatcher::drain()
{
    char bytes[16];
    // Reads until the non-blocking socket is empty, so signals that arrived together end in one
    // emit.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) { }
    Q_EMIT terminationRequested();
}
