// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/qr/qr_code_viewfinder.h"
#include "data/services/qr/qr_frame_scanner.h"
#include "data/services/qr/qr_frame_scanner_listener.h"

#include <QObject>
#include <QPointer>
#include <QVideoSink>

#include <memory>

class CaptureTrack;
class MediaStream;

// This computer's first camera as a QR viewfinder: a capture pipeline of its
// own at the smallest mode the camera offers, without audio and without
// WebRTC, whose frames go to the view and to a QrFrameScanner.
class CameraQrViewfinder : public QObject, public QrCodeViewfinder, private QrFrameScannerListener {
    Q_OBJECT

public:
    explicit CameraQrViewfinder(QObject *parent = nullptr);
    ~CameraQrViewfinder() override;

    void setListener(QrCodeViewfinderListener *listener) override { m_listener = listener; }
    void setVideoSink(QVideoSink *sink) override { m_sink = sink; }
    State state() const override { return m_state; }
    void start() override;
    QCoro::Task<> stop() override;

private:
    QCoro::Task<> open(quint64 generation);
    void close();
    void setState(State state);
    void onFrame(const QVideoFrame &frame);
    void onQrCodeDecoded(const QString &text) override;

    QrCodeViewfinderListener *m_listener = nullptr;
    QPointer<QVideoSink> m_sink;
    State m_state = State::off;
    // Counts starts and stops: an open that finishes under an older count
    // was stopped meanwhile and lets the camera go.
    quint64 m_generation = 0;
    int m_opensInFlight = 0;
    std::shared_ptr<MediaStream> m_stream;
    std::shared_ptr<CaptureTrack> m_track;
    QrFrameScanner m_scanner;
};
