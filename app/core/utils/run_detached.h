// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>

// Lets an operation run on without anyone waiting for it. A failure cannot
// reach a caller, so it goes to the log, prefixed with `what`.
void runDetached(QCoro::Task<> task, const char *what);
