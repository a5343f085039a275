// SPDX-License-Identifier: MIT
#include "core/utils/completer.h"

#include <QCoro/QCoroSignal>

void Completer::complete()
{
    if (m_completed)
        return;
    m_completed = true;
    Q_EMIT completed();
}

void Completer::completeWithError(std::exception_ptr error)
{
    if (m_completed)
        return;
    m_error = std::move(error);
    m_completed = true;
    Q_EMIT completed();
}

QCoro::Task<> Completer::wait()
{
    if (!m_completed)
        co_await qCoro(this, &Completer::completed);
    if (m_error)
        std::rethrow_exception(m_error);
}
