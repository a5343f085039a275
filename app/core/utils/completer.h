// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>

// A one-shot completion that any number of coroutines can wait for, before or
// after it completes. The first completion wins; later ones are ignored.
class Completer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isCompleted() const { return m_completed; }
    void complete();
    void completeWithError(std::exception_ptr error);

    // Returns once completed; rethrows the error it completed with.
    QCoro::Task<> wait();

Q_SIGNALS:
    void completed();

private:
    bool m_completed = false;
    std::exception_ptr m_error;
};
