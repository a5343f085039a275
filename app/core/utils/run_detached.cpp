// SPDX-License-Identifier: MIT
#include "core/utils/run_detached.h"

#include <QDebug>

#include <exception>

namespace {

// Awaits the task inside a coroutine whose frame owns it until it ends, and turns an exception
// into a log line.
QCoro::Task<> awaitAndLog(QCoro::Task<> task, const char *what)
{
    try {
        co_await task;
    } catch (const std::exception &error) {
        qWarning().noquote()
            << QStringLiteral("Kestrova: %1 failed: %2").arg(QString::fromUtf8(what), QString::fromUtf8(error.what()));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Kestrova: %1 failed.").arg(QString::fromUtf8(what));
    }
}

} // namespace

void runDetached(QCoro::Task<> task, const char *what)
{
    // The operation outlives this call, and `what` is read only on failure, so the string must
    // stay valid until then, as a literal does.
    awaitAndLog(std::move(task), what);
}
