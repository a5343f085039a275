// SPDX-License-Identifier: MIT
#include "data/services/webrtc/frame_mailbox.h"

// Keeps one frame under a mutex: post overwrites and counts an untaken frame, and take empties the
// slot again.
bool FrameMailbox::post(QVideoFrame frame)
{
    std::lock_guard lock(m_mutex);
    const bool wasEmpty = !m_frame.has_value();
    if (!wasEmpty)
        m_dropped.fetch_add(1);
    m_frame = std::move(frame);
    return wasEmpty;
}

std::optional<QVideoFrame> FrameMailbox::take()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_frame, std::nullopt);
}
