// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>

#include <optional>

// The keep-screen-on lock: while held, the desktop does not blank the screen
// or start its screen saver. On Linux it is an inhibition of the session's
// screen saver over D-Bus; where no such service runs, holding it does
// nothing. Virtual so tests can observe who takes and releases it.
class KeepAwake {
public:
    KeepAwake() = default;
    virtual ~KeepAwake();
    KeepAwake(const KeepAwake &) = delete;
    KeepAwake &operator=(const KeepAwake &) = delete;

    virtual QCoro::Task<> enable();
    virtual QCoro::Task<> release();

private:
    std::optional<uint> m_cookie;
    // Counts enable and release requests, so a release that arrives while an
    // inhibition is still being granted wins over it.
    quint64 m_generation = 0;
};
