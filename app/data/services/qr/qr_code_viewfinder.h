// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>

class QrCodeViewfinderListener;
class QVideoSink;

// A camera held open to look for a pairing QR code: its picture goes to a
// view's sink, and the codes read from it to the listener. An interface, so
// a screen's model can be tested without a camera.
class QrCodeViewfinder {
public:
    // `unavailable`: no camera, or none would open; the screen offers the
    // typed link instead.
    enum class State { off, opening, running, unavailable };

    virtual ~QrCodeViewfinder() = default;

    virtual void setListener(QrCodeViewfinderListener *listener) = 0;
    // Where the picture is drawn; none draws nothing (codes are still read).
    virtual void setVideoSink(QVideoSink *sink) = 0;
    virtual State state() const = 0;

    // Opens the camera; the state reports how that went.
    virtual void start() = 0;
    // Closes the camera; completes once the device is free, also when an
    // open was still under way, so whoever opens it next finds it free.
    virtual QCoro::Task<> stop() = 0;
};
