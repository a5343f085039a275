// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"

#include <qcoro/qcorotask.h>

#include <functional>

// Turns one GstPromise of webrtcbin into an awaitable that resumes on the
// main thread. `start` receives the promise to hand to the engine. The reply
// structure (possibly none) is the result; an error reply or an interrupted
// promise raises an EngineError whose text names `what`.
QCoro::Task<GstStructurePtr> awaitGstPromise(const char *what, std::function<void(GstPromise *)> start);
