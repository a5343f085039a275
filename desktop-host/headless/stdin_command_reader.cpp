// SPDX-License-Identifier: MIT
#include "stdin_command_reader.h"

#include <QSocketNotifier>
#include <QString>

#include <cerrno>
#include <unistd.h>

StdinCommandReader::StdinCommandReader(int fd, QObject *parent)
    : QObject(parent), m_fd(fd), m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &StdinCommandReader::readAvailable);
}

void StdinCommandReader::readAvailable()
{
    char chunk[1024];
    const ssize_t count = ::read(m_fd, chunk, sizeof chunk);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0) {
        m_notifier->setEnabled(false);
        return;
    }
    m_buffer.append(chunk, count);

    qsizetype newline;
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_buffer.left(newline)).trimmed();
        m_buffer.remove(0, newline + 1);
        if (line.isEmpty())
            continue;
        const qsizetype space = line.indexOf(u' ');
        const QString command = space < 0 ? line : line.left(space);
        const QString argument = space < 0 ? QString() : line.mid(space + 1).trimmed();
        Q_EMIT commandReceived(command, argument);
    }
    if (m_buffer.size() > kMaxLine)
        m_buffer.clear();
}
