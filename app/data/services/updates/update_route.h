// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/update_phase.h"

#include <QCoro/QCoroTask>

class UpdateRouteListener;

// How this installation finds, fetches and installs a newer release: the
// Linux package route, or a test's stand-in.
class UpdateRoute {
public:
    virtual ~UpdateRoute() = default;

    // Runs one check to its end. Reports each later phase it enters
    // (downloading, installing) to `listener` and returns the phase it ends in:
    // upToDate or installed. Throws UpdateError; nothing is installed then.
    virtual QCoro::Task<UpdatePhase> run(UpdateRouteListener &listener) = 0;
    // Starts the program the last run installed, as a new process. False when
    // it could not be started.
    virtual bool launchInstalled() = 0;
};
