// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

// The keep-screen-on lock: while held, the desktop does not blank the screen
// or start its screen saver. On Linux it is an inhibition of the session's
// screen saver over D-Bus, on Windows the thread's execution state; where
// neither exists, holding it does nothing. Virtual so tests can observe who
// takes and releases it.
class KeepAwake {
public:
    // `busAddress` names the D-Bus bus to ask; empty means the session bus.
    explicit KeepAwake(QString busAddress = {});
    virtual ~KeepAwake();
    KeepAwake(const KeepAwake &) = delete;
    KeepAwake &operator=(const KeepAwake &) = delete;

    virtual QCoro::Task<> enable();
    virtual QCoro::Task<> release();

private:
    // Shared with requests in flight, which may complete after this object
    // is gone and must then give their grant back at once.
    struct State;
    std::shared_ptr<State> m_state;
};
