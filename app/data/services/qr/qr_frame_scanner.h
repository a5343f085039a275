// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QThreadPool>

#include <chrono>

class QrFrameScannerListener;
class QVideoFrame;

// Reads QR codes from camera frames on a worker thread, a few frames a
// second at most. A frame offered while a decode runs, or sooner than the
// interval after the last decode started, is dropped, never queued: the
// preview that hands frames over never waits, and a slow decode only lowers
// the scan rate.
class QrFrameScanner : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultInterval { 250 };

    explicit QrFrameScanner(QrFrameScannerListener &listener, std::chrono::milliseconds interval = kDefaultInterval,
        QObject *parent = nullptr);
    // Waits for a decode in flight; its result is not reported.
    ~QrFrameScanner() override;

    // Main thread. Copies the frame's luma and starts decoding it; false
    // when the frame is dropped (busy, too soon, or not a YUV frame).
    bool offer(const QVideoFrame &frame);

    bool isDecoding() const { return m_decoding; }
    // How long the last finished decode took on the worker.
    std::chrono::microseconds lastDecodeTime() const { return m_lastDecodeTime; }

private:
    void finish(const QString &text, std::chrono::microseconds took);

    QrFrameScannerListener &m_listener;
    const std::chrono::milliseconds m_interval;
    QElapsedTimer m_sinceLastStart;
    bool m_decoding = false;
    std::chrono::microseconds m_lastDecodeTime { 0 };
    // Last member: destroyed first, so no decode outlives the fields above.
    QThreadPool m_worker;
};
