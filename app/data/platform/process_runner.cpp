// SPDX-License-Identifier: MIT
#include "data/platform/process_runner.h"

#include "domain/errors/process_error.h"

#include <QCoroFuture>
#include <QFuture>
#include <QProcess>
#include <QPromise>
#include <QTimer>

ProcessRunner::ProcessRunner(std::chrono::milliseconds timeLimit) : m_timeLimit(timeLimit)
{
}

ProcessRunner::~ProcessRunner() = default;

QCoro::Task<ProcessResult> ProcessRunner::run(QString program, QStringList arguments)
{
    // Completed by whichever comes first: the end of the run, a failed start
    // (which QProcess reports without any "finished"), or the time limit.
    // QCoro's own start/finish waits miss the failed start and would sit out
    // the whole limit.
    QPromise<void> ended;
    ended.start();
    const QFuture<void> endedFuture = ended.future();
    const auto end = [&ended] {
        if (!ended.future().isFinished()) {
            ended.finish();
        }
    };

    QProcess process;
    QTimer timeLimit;
    timeLimit.setSingleShot(true);
    QObject::connect(&timeLimit, &QTimer::timeout, &process, end);
    QObject::connect(&process, &QProcess::finished, &process, end);
    QObject::connect(&process, &QProcess::errorOccurred, &process, [end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            end();
        }
    });

    process.setProgram(program);
    process.setArguments(arguments);
    timeLimit.start(m_timeLimit);
    // Nothing is ever written to the program, so its standard input is closed
    // and it cannot wait for input that never comes.
    process.start(QIODevice::ReadOnly);
    co_await endedFuture;

    if (process.error() == QProcess::FailedToStart) {
        throw ProcessError(QStringLiteral("Could not start %1: %2").arg(program, process.errorString()));
    }
    if (process.state() != QProcess::NotRunning) {
        // The QProcess destructor reaps the killed program.
        process.kill();
        throw ProcessError(QStringLiteral("%1 did not finish within %2 ms.").arg(program).arg(m_timeLimit.count()));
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
