// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/capture_device.h"
#include "data/platform/gst/gst_ptr.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <mutex>
#include <vector>

class MediaStream;

// One local track: a small capture pipeline (device → appsink) whose frames
// are handed, by reference, to every peer send branch fed from it (their
// appsrc elements) and, for video, to the stream's renderer. Capture and
// sending live in different pipelines so the camera can be switched or closed
// without touching the peer connection.
class CaptureTrack {
public:
    ~CaptureTrack();
    CaptureTrack(const CaptureTrack &) = delete;
    CaptureTrack &operator=(const CaptureTrack &) = delete;

    // Starts the device and waits for its first buffer; a device that cannot
    // deliver the mode or fails to start raises an EngineError.
    // Coroutine parameters are references: the caller's named values outlive
    // the awaits (temporaries in co_await expressions trip GCC 12).
    static QCoro::Task<std::shared_ptr<CaptureTrack>> open(
        const CaptureDevice &device, const VideoMode &mode, const std::shared_ptr<MediaStream> &preview);

    const QString &kind() const { return m_kind; }
    const QString &id() const { return m_id; }
    const CaptureDevice &device() const { return m_device; }
    const VideoMode &mode() const { return m_mode; }

    // Audio only: a disabled track keeps flowing, as silence.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // Switches the capture device in place: the new one runs before the old
    // one stops, and the senders fed from this track never notice.
    QCoro::Task<> replaceDevice(const CaptureDevice &device);

    void addOutput(GstElement *appsrc);
    void removeOutput(GstElement *appsrc);

    void stop();

private:
    struct Outputs;
    struct Capture;

    CaptureTrack() = default;
    static QCoro::Task<std::unique_ptr<Capture>> startCapture(
        const CaptureDevice &device, const VideoMode &mode, const std::shared_ptr<Outputs> &outputs, bool enabled);

    QString m_kind;
    QString m_id;
    CaptureDevice m_device;
    VideoMode m_mode;
    bool m_enabled = true;
    std::shared_ptr<Outputs> m_outputs;
    std::unique_ptr<Capture> m_capture;
};
