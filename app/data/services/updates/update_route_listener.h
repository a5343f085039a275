// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/update_phase.h"

#include <QtGlobal>

// How an update route reports where a check has got to.
class UpdateRouteListener {
public:
    virtual ~UpdateRouteListener() = default;
    virtual void onUpdatePhase(UpdatePhase phase) = 0;
    // `total` is -1 while the size is not known.
    virtual void onDownloadProgress(qint64 received, qint64 total) = 0;
};
