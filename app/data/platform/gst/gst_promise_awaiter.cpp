// SPDX-License-Identifier: MIT
#include "data/platform/gst/gst_promise_awaiter.h"

#include "domain/errors/engine_error.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace {

// Carries a GstPromise's outcome from the engine thread to a waiting coroutine. awaitGstPromise
// shares this state with the callback, which stores result and reply before finishing the
// QPromise; the coroutine reads them only after that, so no lock is needed.
struct PromiseState {
    QPromise<void> completion;
    GstPromiseResult result = GST_PROMISE_RESULT_PENDING;
    GstStructurePtr reply;
};

// Runs on whichever engine thread answers the promise: copy, then wake the
// main thread. Never touches anything but the shared state.
void onPromiseChanged(GstPromise *promise, gpointer data)
{
    auto *state = static_cast<std::shared_ptr<PromiseState> *>(data);
    (*state)->result = gst_promise_wait(promise);
    // The reply belongs to the promise; ref() on a GstStructurePtr makes a copy, which outlives
    // it.
    if (const GstStructure *reply = gst_promise_get_reply(promise))
        (*state)->reply = GstStructurePtr::ref(const_cast<GstStructure *>(reply));
    (*state)->completion.finish();
}

void freeState(gpointer data)
{
    delete static_cast<std::shared_ptr<PromiseState> *>(data);
}

} // namespace

QCoro::Task<GstStructurePtr> awaitGstPromise(const char *what, std::function<void(GstPromise *)> start)
{
    auto state = std::make_shared<PromiseState>();
    state->completion.start();
    QFuture<void> done = state->completion.future();
    // The callback gets its own heap-held shared_ptr, so the state survives even if the coroutine
    // is destroyed first; freeState drops it with the promise.
    auto promise = GstPromisePtr::adopt(
        gst_promise_new_with_change_func(onPromiseChanged, new std::shared_ptr<PromiseState>(state), freeState));
    start(promise.get());
    promise.reset();
    co_await done;

    if (state->result != GST_PROMISE_RESULT_REPLIED)
        throw EngineError(QStringLiteral("The WebRTC engine did not finish %1.").arg(QLatin1String(what)));
    if (state->reply && gst_structure_has_field(state->reply.get(), "error")) {
        GError *error = nullptr;
        // The error is a copy we own; it stays null when the field holds another type, and the
        // message is then empty.
        gst_structure_get(state->reply.get(), "error", G_TYPE_ERROR, &error, nullptr);
        const QString message = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        throw EngineError(QStringLiteral("The WebRTC engine refused %1: %2").arg(QLatin1String(what), message));
    }
    co_return std::move(state->reply);
}
