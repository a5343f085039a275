// SPDX-License-Identifier: MIT
#include "file_descriptor_input.h"

#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

// Reads a descriptor each time the event loop reports it readable and passes the chunk on as a
// signal, until end of input or a failed read ends it.
std::unique_ptr<CommandInput> CommandInput::standardInput()
{
    return std::make_unique<FileDescriptorInput>(STDIN_FILENO);
}

FileDescriptorInput::FileDescriptorInput(int fd)
    : m_fd(fd), m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &FileDescriptorInput::readAvailable);
}

void FileDescriptorInput::readAvailable()
{
    char chunk[1024];
    const ssize_t count = ::read(m_fd, chunk, sizeof chunk);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0) {
        // At end of input a descriptor stays readable, so a notifier left on would fire again and
        // again.
        m_notifier->setEnabled(false);
        Q_EMIT ended();
        return;
    }
    Q_EMIT received(QByteArray(chunk, count));
}
