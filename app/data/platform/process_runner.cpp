// SPDX-License-Identifier: MIT
#include "data/platform/process_runner.h"

#include "domain/errors/process_error.h"

#include <QCoroProcess>
#include <QProcess>

ProcessRunner::ProcessRunner(std::chrono::milliseconds timeLimit) : m_timeLimit(timeLimit)
{
}

ProcessRunner::~ProcessRunner() = default;

QCoro::Task<ProcessResult> ProcessRunner::run(QString program, QStringList arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!co_await qCoro(process).start(QIODevice::ReadOnly)) {
        throw ProcessError(QStringLiteral("Could not start %1: %2").arg(program, process.errorString()));
    }
    co_return ProcessResult { process.exitCode(), QString(), QString() };
}
