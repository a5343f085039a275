// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/update_phase.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// How this installation updates itself; the order is used (a mechanism after
// `none` has a check to offer).
enum class UpdateMechanism { none, sparkle, linuxPackage };

// What the screens read of the updater and the two things they ask of it, and
// the root's two calls (start after the first frame, dispose on the way out).
// The root creates the platform's updater; until one exists there is none,
// which reads as the `none` mechanism.
class AppUpdater : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual UpdateMechanism mechanism() const = 0;
    virtual UpdatePhase phase() const = 0;
    virtual std::optional<QString> message() const = 0;
    // The share of the download done, 0 to 1, while one runs and its size
    // is known.
    virtual std::optional<double> downloadProgress() const { return std::nullopt; }
    virtual QCoro::Task<> checkNow() = 0;
    virtual QCoro::Task<> restartIntoUpdate() = 0;
    virtual QCoro::Task<> start() = 0;
    virtual void dispose() = 0;

    static bool isBusy(UpdatePhase phase)
    {
        return phase == UpdatePhase::checking || phase == UpdatePhase::downloading || phase == UpdatePhase::installing;
    }

Q_SIGNALS:
    void changed();
};
