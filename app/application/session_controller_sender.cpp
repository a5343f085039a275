// SPDX-License-Identifier: MIT
// The camera's operations: starting a session with a receiver's pairing,
// retrying it, and the choices that change a running camera (quality,
// front or back camera, microphone).
#include "application/session_controller.h"

#include "application/session_settings.h"
#include "application/sessions/camera_session.h"
#include "application/settings_keys.h"
#include "data/platform/settings_store.h"
#include "data/services/webrtc/webrtc_service.h"

#include <QPointer>

QCoro::Task<> SessionController::startSender(PairingInfo pairing)
{
    QPointer<SessionController> guard(this);
    endSession();
    // Made at once, so screens show the camera starting; it opens once the
    // old link's services are let go.
    m_session = std::make_unique<CameraSession>(std::move(pairing), m_context, static_cast<SessionListener &>(*this));
    const QPointer<CameraSession> session = camera();
    notify();
    co_await releaseLink();
    if (guard && session)
        co_await session->start();
}

QCoro::Task<> SessionController::retrySender()
{
    CameraSession *session = camera();
    if (!session || !session->pairing())
        co_return;
    if (session->isUsb()) {
        co_await session->reopenUsb();
        co_return;
    }
    // Only a code that never got us in can be tried again.
    if (session->isPairingSpent()) {
        session->refuseSpentRetry();
        co_return;
    }
    co_await startSender(*session->pairing());
}

QCoro::Task<> SessionController::setQuality(QString id)
{
    if (CameraSession *session = camera()) {
        co_await session->setQuality(std::move(id));
        co_return;
    }
    QPointer<SessionController> guard(this);
    m_qualityChoice.choose(CameraQualityProfile::fromId(id).id);
    co_await m_services.settings->setString(SettingsKeys::quality, m_qualityChoice.quality());
    if (guard)
        notify();
}

QCoro::Task<> SessionController::switchCamera()
{
    QPointer<SessionController> guard(this);
    co_await m_settings->setUseFrontCamera(!m_settings->useFrontCamera());
    if (!guard)
        co_return;
    if (CameraSession *session = camera())
        co_await session->applyCameraChoice();
    else
        co_await m_services.webRtc->switchCamera();
    if (guard)
        notify();
}

QCoro::Task<> SessionController::setAudioEnabled(bool enabled)
{
    QPointer<SessionController> guard(this);
    co_await m_settings->setAudioEnabled(enabled);
    if (!guard)
        co_return;
    co_await m_services.webRtc->setMicrophoneEnabled(enabled);
    if (!guard)
        co_return;
    if (CameraSession *session = camera()) {
        co_await session->applyMicrophoneChoice();
        if (!guard)
            co_return;
    }
    notify();
}
