// SPDX-License-Identifier: MIT
// The camera side of a session: the checks before the camera opens, the
// camera with its fall back to lower profiles, joining the receiver and
// answering it, and changes while live (quality, camera, microphone).
#include "application/session_controller.h"

#include "application/camera_profile_fallback.h"
#include "application/describe_error.h"
#include "application/peer_session.h"
#include "application/receiver_display.h"
#include "application/session_renderers.h"
#include "application/session_settings.h"
#include "application/settings_keys.h"
#include "data/platform/keep_awake.h"
#include "data/platform/permissions.h"
#include "data/platform/platform_exception.h"
#include "data/platform/settings_store.h"
#include "data/services/signaling/signaling_service.h"
#include "data/services/usb/usb_bridge.h"
#include "data/services/webrtc/webrtc_service.h"
#include "domain/errors/quality_kept_error.h"
#include "domain/errors/state_error.h"
#include "domain/errors/usb_bridge_exception.h"
#include "domain/models/link_statuses.h"

#include <QPointer>

namespace {

bool isUsbLink(const std::optional<PairingInfo> &pairing)
{
    return pairing && pairing->transport() == LinkTransport::usb;
}

} // namespace

// ---------------------------------------------------------------- start

QCoro::Task<> SessionController::startSender(PairingInfo pairing)
{
    QPointer<SessionController> guard(this);
    co_await stop();
    if (!guard)
        co_return;
    // Kept also when sending is off, so a retry after enabling it needs no new scan.
    m_pairing = pairing;
    m_pairingSpent = false;
    if (!m_settings->sendVideoEnabled()) {
        setStatus(LinkStatuses::cameraSendDisabled);
        co_return;
    }
    if (pairing.quality())
        m_qualityChoice.choose(CameraQualityProfile::fromId(pairing.quality()).id);
    setStatus(LinkStatuses::cameraStarting);

    const quint64 session = m_sessionGeneration;
    std::exception_ptr failure;
    try {
        // Saving the link's quality fails the start like any later step:
        // passed on, it would leave it "preparing" for ever.
        if (pairing.quality()) {
            co_await m_services.settings->setString(SettingsKeys::quality, m_qualityChoice.quality());
            if (!guard)
                co_return;
        }
        co_await runSenderStart(pairing);
    } catch (...) {
        failure = std::current_exception();
    }
    // A start that was stopped (or replaced) meanwhile fails to nobody.
    if (!guard || !failure || session != m_sessionGeneration)
        co_return;
    fail(LinkMessages::senderConnectFailed, describeError(failure));
    co_await stopMediaPipeline();
    if (!guard)
        co_return;
    m_renderers->detachLocal();
    // A code that never got us in is still good: Retry tries it again.
    if (!m_pairingSpent && pairing.transport() == LinkTransport::wifi)
        m_pairing = pairing;
}

QCoro::Task<> SessionController::runSenderStart(PairingInfo pairing)
{
    QPointer<SessionController> guard(this);
    const bool usb = pairing.transport() == LinkTransport::usb;
    if (!usb) {
        co_await m_renderers->waitUntilReady();
        if (!guard)
            co_return;
    }

    // Both are asked for, so the user sees every prompt at once.
    const bool camera = co_await m_services.permissions->requestCamera();
    if (!guard)
        co_return;
    const bool microphone = co_await m_services.permissions->requestMicrophone();
    if (!guard)
        co_return;
    if (!camera || !microphone) {
        setStatus(LinkStatuses::cameraPermissionDenied);
        co_return;
    }

    // Streaming keeps the screen on whatever the setting: a camera that
    // sleeps mid-session drops the link.
    co_await m_services.keepAwake->enable();
    if (!guard)
        co_return;
    if (usb) {
        setStatus(LinkStatuses::cameraOpeningUsb);
        co_await startUsbSenderWithFallback();
        if (guard)
            setStatus(LinkStatuses::cameraLiveUsb);
        co_return;
    }

    const MediaStreamPtr stream = co_await openWebRtcCameraWithFallback();
    if (!guard)
        co_return;
    m_renderers->attachLocal(stream);
    co_await createPeer();
    if (!guard)
        co_return;
    // The tracks are on the peer before the receiver's offer can arrive.
    co_await m_services.webRtc->addLocalTracks();
    if (!guard)
        co_return;
    setStatus(LinkStatuses::cameraConnecting);
    QPointer<SessionController> joined(this);
    co_await m_services.signaling->join(pairing);
    // The receiver admitted us: its one-time code will admit nobody again.
    if (joined)
        m_pairingSpent = true;
}

namespace {

// A refusal of the device may be cured by a lower profile; a fault of ours
// (a `StateError`) is not.
std::optional<QString> deviceRefusal(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const StateError &) {
        return std::nullopt;
    } catch (const UsbBridgeException &refusal) {
        return refusal.message();
    } catch (const KestrovaError &refusal) {
        return refusal.text();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<MediaStreamPtr> SessionController::openWebRtcCameraWithFallback(const CameraQualityProfile *profile)
{
    QPointer<SessionController> guard(this);
    MediaStreamPtr stream;
    const std::function<QCoro::Task<>(const CameraQualityProfile &)> open
        = [this, guard, &stream](const CameraQualityProfile &candidate) -> QCoro::Task<> {
        if (!guard)
            throw StateError(QStringLiteral("The session ended while the camera opened."));
        stream = co_await m_services.webRtc->openCamera(
            m_settings->audioEnabled(), candidate, m_settings->useFrontCamera());
    };
    const CameraQualityProfile &start = profile ? *profile : m_qualityChoice.profile();
    const CameraQualityProfile *opened = co_await openWithProfileFallback(
        start, open, deviceRefusal, QStringLiteral("No supported camera profile was found: "));
    if (!guard)
        throw StateError(QStringLiteral("The session ended while the camera opened."));
    m_qualityChoice.choose(opened->id);
    m_openedQuality = opened->id;
    co_await m_services.settings->setString(SettingsKeys::quality, m_qualityChoice.quality());
    co_return stream;
}

QCoro::Task<> SessionController::startUsbSenderWithFallback()
{
    if (!m_pairing)
        co_return;
    QPointer<SessionController> guard(this);
    const std::function<QCoro::Task<>(const CameraQualityProfile &)> open
        = [this, guard](const CameraQualityProfile &candidate) -> QCoro::Task<> {
        if (!guard)
            throw StateError(QStringLiteral("The session ended while the USB sender started."));
        co_await m_services.usbBridge->startSender(
            candidate.id, m_display->orientationMode(), m_settings->useFrontCamera(), m_settings->audioEnabled());
    };
    const CameraQualityProfile *started = co_await openWithProfileFallback(
        m_qualityChoice.profile(), open, deviceRefusal, QStringLiteral("No supported USB camera profile was found: "));
    if (!guard)
        throw StateError(QStringLiteral("The session ended while the USB sender started."));
    m_qualityChoice.choose(started->id);
    co_await m_services.settings->setString(SettingsKeys::quality, m_qualityChoice.quality());
}

// ---------------------------------------------------------------- changes while live

QCoro::Task<> SessionController::setQuality(QString id)
{
    QPointer<SessionController> guard(this);
    const CameraQualityProfile &profile = CameraQualityProfile::fromId(id);
    // Counted before the first wait, so requests keep their arrival order.
    m_wantedLiveQuality = profile.id;
    ++m_liveQualityRequests;
    m_qualityChoice.choose(profile.id);
    co_await m_services.settings->setString(SettingsKeys::quality, m_qualityChoice.quality());
    if (!guard)
        co_return;
    if (m_status.role() == LinkRole::camera && m_status.phase() == LinkPhase::connected && !m_liveQualityChanging) {
        const quint64 session = m_sessionGeneration;
        std::exception_ptr failure;
        try {
            co_await applyNewestLiveQuality();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard)
            co_return;
        if (failure && session == m_sessionGeneration) {
            notify();
            // A camera that could not come back must not go on saying live.
            if (!isQualityKept(failure))
                fail(LinkMessages::sessionStartFailed, describeError(failure));
            std::rethrow_exception(failure);
        }
    }
    notify();
}

bool SessionController::isQualityKept(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QualityKeptError &) {
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<> SessionController::applyNewestLiveQuality()
{
    QPointer<SessionController> guard(this);
    const quint64 session = m_sessionGeneration;
    m_liveQualityChanging = true;
    quint64 applied = 0;
    std::exception_ptr failure;
    while (applied != m_liveQualityRequests && !failure) {
        applied = m_liveQualityRequests;
        try {
            if (isUsbLink(m_pairing))
                co_await startUsbSenderWithFallback();
            else
                co_await changeLiveWifiQuality(CameraQualityProfile::fromId(m_wantedLiveQuality));
        } catch (...) {
            // A change overtaken by a newer request ends quietly: the newer
            // one reopens the camera anyway, and only its outcome counts.
            if (guard && session == m_sessionGeneration && applied == m_liveQualityRequests)
                failure = std::current_exception();
        }
        if (!guard)
            co_return;
        if (session != m_sessionGeneration)
            break;
    }
    m_liveQualityChanging = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SessionController::changeLiveWifiQuality(const CameraQualityProfile &profile)
{
    QPointer<SessionController> guard(this);
    const CameraQualityProfile &before = CameraQualityProfile::fromId(m_openedQuality);
    // Opening closes the running stream first: the picture pauses until the
    // new one runs, and it may settle on a lower profile.
    MediaStreamPtr stream;
    std::exception_ptr refused;
    try {
        stream = co_await openWebRtcCameraWithFallback(&profile);
    } catch (...) {
        refused = std::current_exception();
    }
    if (!guard)
        co_return;
    // None would open, and the camera is closed now: what ran before comes
    // back, or the failure ends the session.
    if (refused)
        stream = co_await openWebRtcCameraWithFallback(&before);
    if (!guard)
        co_return;
    m_renderers->attachLocal(stream);
    co_await m_services.webRtc->removeLocalTracks();
    if (!guard)
        co_return;
    co_await m_services.webRtc->addLocalTracks();
    if (!guard)
        co_return;
    m_services.signaling->send(QualityMessage { m_qualityChoice.quality() });
    // An earlier change may still wait for its answer: this offer follows it.
    co_await m_peerSession->renegotiate();
    if (refused)
        throw QualityKeptError(QStringLiteral("%1 is not available: %2 Kept %3.")
                                   .arg(profile.label, describeError(refused), m_qualityChoice.label()));
}

QCoro::Task<> SessionController::switchCamera()
{
    QPointer<SessionController> guard(this);
    co_await m_settings->setUseFrontCamera(!m_settings->useFrontCamera());
    if (!guard)
        co_return;
    if (isUsbLink(m_pairing) && m_status.role() == LinkRole::camera)
        co_await startUsbSenderWithFallback();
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
    if (m_status.role() == LinkRole::camera && m_status.phase() == LinkPhase::connected && isUsbLink(m_pairing)) {
        co_await startUsbSenderWithFallback();
        if (!guard)
            co_return;
    }
    notify();
}

QCoro::Task<> SessionController::retrySender()
{
    if (!m_pairing)
        co_return;
    QPointer<SessionController> guard(this);
    const PairingInfo pairing = *m_pairing;
    if (!isUsbLink(m_pairing)) {
        // Only a code that never got us in can be tried again.
        if (m_pairingSpent) {
            setStatus(LinkStatus(
                LinkRole::camera, LinkPhase::failed, LinkMessages::pairingSpent, LinkErrorCodes::pairingSpent));
            co_return;
        }
        co_await startSender(pairing);
        co_return;
    }
    setStatus(LinkStatuses::cameraReopening);
    std::exception_ptr failure;
    try {
        co_await startUsbSenderWithFallback();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (failure)
        onUsbSenderFailed(describeError(failure));
    else
        setStatus(LinkStatuses::cameraLiveUsb);
}
