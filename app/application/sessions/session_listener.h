// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>

// What a session asks of the controller that made it, on the main thread.
class SessionListener {
public:
    // Its state, status, pairing or stream changed: screens redraw.
    virtual void onSessionChanged() = 0;
    // A failed start lets go of everything the link held (server, tunnels,
    // camera, peer, keep-awake lock); the session object itself stays, so
    // its pairing is there for a retry.
    virtual QCoro::Task<> releaseLink() = 0;
    // A USB receiver's phone, live before, is plugged back in: a fresh
    // session starts, with a new code.
    virtual void restartUsbReceiver() = 0;

protected:
    ~SessionListener() = default;
};
