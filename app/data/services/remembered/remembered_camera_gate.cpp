// SPDX-License-Identifier: MIT
#include "data/services/remembered/remembered_camera_gate.h"

#include "core/utils/constant_time.h"
#include "data/services/remembered/camera_key_proof.h"
#include "data/services/remembered/remembered_camera_store.h"

#include <QRandomGenerator>

namespace {

// Runs a two-step exchange: `challenge` hands out a random nonce, and `admit` spends it and checks
// a signature made over it. Both steps share `m_nonces`, so a nonce counts only with the gate
// object that issued it. The limiter is charged by each allowed `challenge` and again by a refused
// `admit`; a granted `admit` adds no charge.
constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

RememberedCameraGate::RememberedCameraGate(RememberedCameraStore &store, Now now)
    : m_store(store)
    , m_now(std::move(now))
{
}

RememberedCameraGate::Answer RememberedCameraGate::limited(const QString &address, Clock::time_point now) const
{
    Answer answer;
    answer.outcome = Outcome::tooManyAttempts;
    // A wait of 0 s from the limiter becomes 1 s, so a limited caller is not told to retry at
    // once.
    answer.retryAfter = std::max(m_limiter.retryAfter(address, now), std::chrono::seconds(1));
    return answer;
}

RememberedCameraGate::Answer RememberedCameraGate::challenge(const QString &cameraId, const QString &address)
{
    const Clock::time_point now = m_now();
    if (!m_limiter.take(address, now))
        return limited(address, now);
    if (!m_store.find(cameraId))
        return Answer { Outcome::forgotten, {}, {}, {} };
    quint32 bits[8];
    // Eight 32-bit words make 32 random bytes, 43 characters once encoded without padding.
    QRandomGenerator::system()->generate(std::begin(bits), std::end(bits));
    const QByteArray nonce = QByteArray(reinterpret_cast<const char *>(bits), sizeof bits).toBase64(base64url);
    if (m_nonces.size() >= maxNonces)
        m_nonces.removeFirst();
    m_nonces.append(Nonce { nonce, cameraId, address, now + nonceLifetime });
    return Answer { Outcome::granted, nonce, {}, {} };
}

bool RememberedCameraGate::spendNonce(
    const QByteArray &value, const QString &cameraId, const QString &address, Clock::time_point now)
{
    bool matched = false;
    // Every nonce is compared, so how long this takes says nothing of which
    // one came close.
    for (qsizetype i = m_nonces.size() - 1; i >= 0; --i) {
        const Nonce &nonce = m_nonces.at(i);
        const bool same = constantTimeEquals(nonce.value, value);
        if (same) {
            // Worked out before the removal, because `nonce` refers into the list. A nonce issued
            // at 0 s still matches at 29 s but not at 30 s.
            matched = nonce.cameraId == cameraId && nonce.address == address && now < nonce.expires;
            // Walking from the back means a removal shifts only entries already compared.
            m_nonces.removeAt(i);
        } else if (now >= nonce.expires) {
            m_nonces.removeAt(i);
        }
    }
    return matched;
}

RememberedCameraGate::Answer RememberedCameraGate::admit(const QString &cameraId, const QByteArray &nonce,
    const QByteArray &signature, const QString &origin, const QString &receiverFingerprint, const QString &address)
{
    const Clock::time_point now = m_now();
    if (m_limiter.retryAfter(address, now) > std::chrono::seconds(0))
        return limited(address, now);
    // Spent before the camera is looked up or the signature checked, so a failed attempt needs a
    // new `challenge`.
    const bool nonceLive = spendNonce(nonce, cameraId, address, now);
    const std::optional<RememberedCamera> camera = m_store.find(cameraId);
    if (!camera)
        return Answer { Outcome::forgotten, {}, {}, {} };
    if (nonceLive
        && CameraKeyProof::verify(
            camera->publicKey, CameraKeyProof::signedBytes(nonce, receiverFingerprint, origin), signature))
        return Answer { Outcome::granted, {}, camera->id, {} };
    m_limiter.take(address, now);
    return Answer { Outcome::refused, {}, {}, {} };
}
