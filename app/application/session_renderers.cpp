// SPDX-License-Identifier: MIT
#include "application/session_renderers.h"

#include "core/utils/completer.h"
#include "core/utils/run_detached.h"

// Brings up both renderers and lets streams reach them only between a successful start and the
// final teardown. One shared Completer stands for the current attempt: `initialize` settles it,
// and `waitUntilReady` waits on it, or begins a new attempt when the last one failed.
SessionRenderers::SessionRenderers(VideoRenderer &local, VideoRenderer &remote)
    : m_local(local), m_remote(remote), m_attempt(std::make_shared<Completer>())
{
}

SessionRenderers::~SessionRenderers() = default;

QCoro::Task<> SessionRenderers::initialize()
{
    // The attempt is held here: a retry may replace the member meanwhile.
    const std::shared_ptr<Completer> attempt = m_attempt;
    QCoro::Task<> local = m_local.initialize();
    QCoro::Task<> remote = m_remote.initialize();
    std::exception_ptr failure;
    try {
        co_await local;
    } catch (...) {
        failure = std::current_exception();
    }
    // Awaited even when the local one failed, so the attempt settles only after both have
    // finished; the first failure is the one kept.
    try {
        co_await remote;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure) {
        attempt->completeWithError(failure);
        co_return;
    }
    // Set before the waiters are released, since attaching does nothing until this is true.
    m_ready = true;
    attempt->complete();
}

QCoro::Task<> SessionRenderers::waitUntilReady()
{
    if (m_ready)
        co_return;
    // Completed but not ready means failed. An attempt still running is shared by its waiters
    // instead of being started twice.
    if (m_attempt->isCompleted()) {
        // Replaced before `initialize` runs, because that copies the member as its first step.
        m_attempt = std::make_shared<Completer>();
        runDetached(initialize(), "initialising the video renderers again");
    }
    const std::shared_ptr<Completer> attempt = m_attempt;
    co_await attempt->wait();
}

void SessionRenderers::attachLocal(MediaStreamPtr stream)
{
    if (m_ready && !m_frozen)
        m_local.attach(std::move(stream));
}

void SessionRenderers::attachRemote(MediaStreamPtr stream)
{
    if (m_ready && !m_frozen)
        m_remote.attach(std::move(stream));
}

void SessionRenderers::detachLocal()
{
    if (m_ready && !m_frozen)
        m_local.detach();
}

void SessionRenderers::detachRemote()
{
    if (m_ready && !m_frozen)
        m_remote.detach();
}

QCoro::Task<> SessionRenderers::dispose()
{
    // Set before the first wait, so an attach or detach arriving during the teardown leaves the
    // renderers alone.
    m_frozen = true;
    co_await m_local.dispose();
    co_await m_remote.dispose();
}
