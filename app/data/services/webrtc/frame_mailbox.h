// SPDX-License-Identifier: MIT
#pragma once

#include <QVideoFrame>

#include <atomic>
#include <mutex>
#include <optional>

// One slot between the thread that decodes frames and the one that shows
// them. A live picture is worth showing only while it is the newest: a frame
// that is replaced before anyone took it is dropped (and counted), so a slow
// consumer skips to the present instead of working through the past.
class FrameMailbox {
public:
    // Any thread. True when the slot was empty, i.e. the consumer has not
    // been told about a waiting frame yet and must be.
    bool post(QVideoFrame frame);
    // Consumer side: the newest frame, if one waits.
    std::optional<QVideoFrame> take();
    // Frames replaced before they were taken.
    quint64 dropped() const { return m_dropped.load(); }

private:
    std::mutex m_mutex;
    std::optional<QVideoFrame> m_frame;
    std::atomic<quint64> m_dropped { 0 };
};
