// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/remembered/remembered_camera_gate.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

class HttpRequestHead;
class RememberedCameraStore;

// The signalling's door for remembered cameras: answers their two requests
// ("/signal/remembered/challenge" and ".../admit", JSON in and out) through
// a RememberedCameraGate, and holds the one-time token an admitted camera
// then joins with, as a code's would. One token at a time, for
// `ticketLifetime`: one camera joins at a time anyway.
class RememberedCameraDoor {
public:
    static constexpr std::chrono::seconds ticketLifetime { 30 };

    // Whether the receiver can take a camera now.
    enum class Availability { waiting, busy, notWaiting };

    explicit RememberedCameraDoor(RememberedCameraStore &store, RememberedCameraGate::Now now = std::chrono::steady_clock::now);

    // The whole response to a request under "/signal/remembered/". `origin`
    // is what the request speaks for, already checked to be one of ours.
    QByteArray answer(const HttpRequestHead &head, const QByteArray &body, const QString &address,
        const QString &origin, const QString &receiverFingerprint, Availability availability);

    // Whether `token` is the live ticket; the camera it was given to if so.
    std::optional<QString> ticketHolder(const QByteArray &token) const;
    // The ticket is spent, or no longer wanted.
    void clearTicket();

private:
    struct Ticket {
        QByteArray token;
        QString cameraId;
        std::chrono::steady_clock::time_point expires;
    };

    RememberedCameraGate m_gate;
    RememberedCameraGate::Now m_now;
    std::optional<Ticket> m_ticket;
};
