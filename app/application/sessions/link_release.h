// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

struct SessionContext;

// Lets go of everything a link held: the keep-awake lock, the USB half's
// tunnels, the signalling, the peer's engine and the renderers' streams;
// the next link starts from nothing. Each step runs even when one before
// it failed. `owner` holds `context`: once it is gone the rest is skipped.
QCoro::Task<> releaseLinkServices(SessionContext &context, QPointer<QObject> owner);

// One step of a teardown: a failure is logged, never passed on, so the steps
// after it still run.
QCoro::Task<> releaseStep(const char *step, QCoro::Task<> running);
