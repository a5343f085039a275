// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/remembered/attempt_limiter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>

class RememberedCameraStore;

// Admits a remembered camera without a code: it asks for a nonce, signs it
// with its key (bound to this receiver and its own origin) and gets a
// one-time token that joins it as a code's would. A nonce serves once, for
// one camera asking from one address, for `nonceLifetime`; every address is
// bounded by an AttemptLimiter; a refusal never says which part was wrong.
class RememberedCameraGate {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    static constexpr std::chrono::seconds nonceLifetime { 30 };
    // Nonces outstanding at once; the oldest gives way.
    static constexpr qsizetype maxNonces = 32;

    enum class Outcome { granted, forgotten, refused, tooManyAttempts };
    struct Answer {
        Outcome outcome = Outcome::refused;
        // The nonce granted by `challenge`.
        QByteArray nonce;
        // The camera `admit` let in.
        QString cameraId;
        std::chrono::seconds retryAfter { 0 };
    };

    explicit RememberedCameraGate(RememberedCameraStore &store, Now now = Clock::now);

    Answer challenge(const QString &cameraId, const QString &address);
    // `origin` is where the camera says it speaks from; the caller has
    // checked it is one of this receiver's own.
    Answer admit(const QString &cameraId, const QByteArray &nonce, const QByteArray &signature,
        const QString &origin, const QString &receiverFingerprint, const QString &address);

private:
    struct Nonce {
        QByteArray value;
        QString cameraId;
        QString address;
        Clock::time_point expires;
    };
    Answer limited(const QString &address, Clock::time_point now) const;
    // Removes and returns whether a live nonce matches all three.
    bool spendNonce(const QByteArray &value, const QString &cameraId, const QString &address, Clock::time_point now);

    RememberedCameraStore &m_store;
    Now m_now;
    AttemptLimiter m_limiter;
    QList<Nonce> m_nonces;
};
