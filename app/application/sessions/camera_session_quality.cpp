// SPDX-License-Identifier: MIT
// A live camera's quality change: the camera reopens at the new profile (or
// the nearest lower one that opens), the new tracks replace the old, and the
// receiver hears of it in a fresh offer.
#include "application/sessions/camera_session.h"

#include "application/describe_error.h"
#include "application/peer_session.h"
#include "application/quality_choice.h"
#include "application/session_renderers.h"
#include "application/session_services.h"
#include "application/sessions/session_context.h"
#include "application/settings_keys.h"
#include "data/platform/settings_store.h"
#include "data/services/signaling/signaling_service.h"
#include "data/services/webrtc/webrtc_service.h"
#include "domain/errors/quality_kept_error.h"
#include "domain/models/link_statuses.h"

#include <QPointer>

QCoro::Task<> CameraSession::setQuality(QString id)
{
    QPointer<CameraSession> guard(this);
    const CameraQualityProfile &profile = CameraQualityProfile::fromId(id);
    // Counted before the first wait, so requests keep their arrival order.
    m_wantedLiveQuality = profile.id;
    ++m_liveQualityRequests;
    m_context.quality.choose(profile.id);
    co_await m_context.services.settings->setString(SettingsKeys::quality, m_context.quality.quality());
    if (!guard)
        co_return;
    if (state() == SessionState::live && !m_liveQualityChanging) {
        std::exception_ptr failure;
        try {
            co_await applyNewestLiveQuality();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard)
            co_return;
        if (failure && linkIsCurrent()) {
            notify();
            // A camera that could not come back must not go on saying live.
            if (!QualityKeptError::isThe(failure))
                giveUp(LinkMessages::sessionStartFailed, describeError(failure));
            std::rethrow_exception(failure);
        }
    }
    notify();
}

QCoro::Task<> CameraSession::applyNewestLiveQuality()
{
    QPointer<CameraSession> guard(this);
    m_liveQualityChanging = true;
    quint64 applied = 0;
    std::exception_ptr failure;
    while (applied != m_liveQualityRequests && !failure) {
        applied = m_liveQualityRequests;
        try {
            if (isUsb())
                co_await startUsbSenderWithFallback();
            else
                co_await changeLiveWifiQuality(CameraQualityProfile::fromId(m_wantedLiveQuality));
        } catch (...) {
            // A change overtaken by a newer request ends quietly: the newer
            // one reopens the camera anyway, and only its outcome counts.
            if (guard && linkIsCurrent() && applied == m_liveQualityRequests)
                failure = std::current_exception();
        }
        if (!guard)
            co_return;
        if (!linkIsCurrent())
            break;
    }
    m_liveQualityChanging = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> CameraSession::changeLiveWifiQuality(const CameraQualityProfile &profile)
{
    QPointer<CameraSession> guard(this);
    SessionServices &services = m_context.services;
    const CameraQualityProfile &before = CameraQualityProfile::fromId(m_openedQuality);
    // Opening closes the running stream first: the picture pauses until the
    // new one runs, and it may settle on a lower profile.
    MediaStreamPtr stream;
    std::exception_ptr refused;
    try {
        stream = co_await openWebRtcCameraWithFallback(profile);
    } catch (...) {
        refused = std::current_exception();
    }
    if (!guard)
        co_return;
    // None would open, and the camera is closed now: what ran before comes
    // back, or the failure ends the session.
    if (refused)
        stream = co_await openWebRtcCameraWithFallback(before);
    if (!guard)
        co_return;
    m_context.renderers.attachLocal(stream);
    co_await services.webRtc->removeLocalTracks();
    if (!guard)
        co_return;
    co_await services.webRtc->addLocalTracks();
    if (!guard)
        co_return;
    services.signaling->send(QualityMessage { m_context.quality.quality() });
    // An earlier change may still wait for its answer: this offer follows it.
    co_await peer().renegotiate();
    if (refused)
        throw QualityKeptError(QStringLiteral("%1 is not available: %2 Kept %3.")
                                   .arg(profile.label, describeError(refused), m_context.quality.label()));
}
