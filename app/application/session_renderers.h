// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/video_renderer.h"

#include <QCoro/QCoroTask>

#include <memory>

class Completer;

// The two views of a session, the camera's own picture and the other side's,
// brought up together at start-up. A receiver never needs the local view, so
// a failed start-up is only reported to the camera start that waits for it,
// and that start tries once more.
class SessionRenderers {
public:
    SessionRenderers(VideoRenderer &local, VideoRenderer &remote);
    ~SessionRenderers();

    // Both start before either is awaited, so they initialise side by side.
    // Never throws: the failure waits for `waitUntilReady`.
    QCoro::Task<> initialize();
    // Completes when both run; rethrows a failure of this attempt.
    QCoro::Task<> waitUntilReady();
    bool isReady() const { return m_ready; }

    // Before both run, or after the final teardown, these do nothing.
    void attachLocal(MediaStreamPtr stream);
    void attachRemote(MediaStreamPtr stream);
    void detachLocal();
    void detachRemote();
    // From the final teardown on the views are left as they are: the window
    // that shows them may already be going away.
    void freeze() { m_frozen = true; }
    // Final teardown of both.
    QCoro::Task<> dispose();

private:
    VideoRenderer &m_local;
    VideoRenderer &m_remote;
    std::shared_ptr<Completer> m_attempt;
    bool m_ready = false;
    bool m_frozen = false;
};
