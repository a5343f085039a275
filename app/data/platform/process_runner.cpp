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
    // Nothing is ever written to the program, so its standard input is closed
    // and it cannot wait for input that never comes.
    if (!co_await qCoro(process).start(QIODevice::ReadOnly, m_timeLimit)) {
        throw ProcessError(QStringLiteral("Could not start %1: %2").arg(program, process.errorString()));
    }
    if (process.state() != QProcess::NotRunning) {
        co_await qCoro(process).waitForFinished(m_timeLimit);
    }
    if (process.state() != QProcess::NotRunning) {
        // The QProcess destructor reaps the killed program.
        process.kill();
        throw ProcessError(QStringLiteral("%1 did not finish within %2 seconds.")
                               .arg(program)
                               .arg(std::chrono::duration_cast<std::chrono::seconds>(m_timeLimit).count()));
    }
    if (process.exitStatus() == QProcess::CrashExit) {
        throw ProcessError(QStringLiteral("%1 stopped unexpectedly.").arg(program));
    }
    co_return ProcessResult {
        process.exitCode(),
        QString::fromLocal8Bit(process.readAllStandardOutput()),
        QString::fromLocal8Bit(process.readAllStandardError()),
    };
}
