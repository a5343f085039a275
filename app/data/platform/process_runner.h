// SPDX-License-Identifier: MIT
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

// What one finished run of an external program left behind.
struct ProcessResult {
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// Runs an external program directly (never through a shell, so no argument
// can turn into a command), with the parent's environment, and collects its
// exit code and output decoded with the system's text encoding.
//
// Throws ProcessError when the program cannot be started, crashes, or is
// still running after the time limit (it is then killed): a hung tool must
// not hold up everyone queued behind it.
class ProcessRunner {
public:
    explicit ProcessRunner(std::chrono::milliseconds timeLimit = std::chrono::seconds(30));
    virtual ~ProcessRunner();

    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments);

private:
    std::chrono::milliseconds m_timeLimit;
};
