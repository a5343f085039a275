// SPDX-License-Identifier: MIT
#include "stdin_command_reader.h"

#include <QString>

StdinCommandReader::StdinCommandReader(std::unique_ptr<CommandInput> input, QObject *parent)
    : QObject(parent), m_input(std::move(input))
{
    connect(m_input.get(), &CommandInput::received, this, &StdinCommandReader::take);
}

void StdinCommandReader::take(const QByteArray &bytes)
{
    m_buffer.append(bytes);
    qsizetype newline;
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        // trimmed() also drops the carriage return a Windows console or file ends lines with.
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
