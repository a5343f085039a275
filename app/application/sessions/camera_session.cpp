// SPDX-License-Identifier: MIT
#include "application/sessions/camera_session.h"

#include "application/camera_profile_fallback.h"
#include "application/describe_error.h"
#include "application/peer_session.h"
#include "application/quality_choice.h"
#include "application/receiver_display.h"
#include "application/session_renderers.h"
#include "application/session_services.h"
#include "application/session_settings.h"
#include "application/sessions/session_context.h"
#include "application/sessions/session_event.h"
#include "application/sessions/session_listener.h"
#include "application/settings_keys.h"
#include "data/platform/keep_awake.h"
#include "data/platform/permissions.h"
#include "data/platform/settings_store.h"
#include "data/services/signaling/signaling_service.h"
#include "data/services/usb/usb_bridge.h"
#include "data/services/webrtc/webrtc_service.h"
#include "domain/errors/network_exception.h"
#include "domain/errors/state_error.h"
#include "domain/errors/usb_bridge_exception.h"
#include "domain/models/link_statuses.h"

#include <QPointer>

namespace {

// A refusal of the device may be cured by a lower profile; a fault of ours
// (a `StateError`) is not.
std::optional<QString> deviceRefusal(const std::exception_ptr &failure)
{
    try {
        // Rethrowing is the only way to learn the type behind an `exception_ptr`. The handlers are
        // tried from top to bottom, so the two special types stay above the general
        // `KestrovaError`.
        std::rethrow_exception(failure);
    } catch (const StateError &) {
        return std::nullopt;
    } catch (const UsbBridgeException &refusal) {
        return refusal.message();
    } catch (const KestrovaError &refusal) {
        return refusal.text();
    } catch (...) {
        // An exception of unknown type counts as no refusal either, so it is not taken as a reason
        // to try a lower profile.
        return std::nullopt;
    }
}

} // namespace

CameraSession::CameraSession(std::optional<PairingInfo> pairing, SessionContext &context, SessionListener &listener)
    : LinkSession(LinkStatuses::cameraStarting, context, listener)
{
    m_pairing = std::move(pairing);
}

// Used when the peer connection comes up, so it covers Wi-Fi only. The USB paths set
// `cameraLiveUsb` themselves.
LinkStatus CameraSession::liveStatus() const
{
    return LinkStatuses::cameraLive;
}

// ---------------------------------------------------------------- start

void CameraSession::refuseSpentRetry()
{
    giveUp(LinkMessages::pairingSpent, LinkErrorCodes::pairingSpent);
}

// Wraps `run()` so that whatever it throws ends as a status. After a failure a USB pairing is
// dropped, and so is a Wi-Fi pairing whose code is spent; an unspent Wi-Fi one stays.
QCoro::Task<> CameraSession::start()
{
    // The session can be destroyed during any wait. The pointer then turns null, and no member may
    // be touched after a `co_await` until it has been checked.
    QPointer<CameraSession> guard(this);
    if (!m_pairing)
        co_return;
    // A copy, because `m_pairing` can change while this coroutine waits.
    const PairingInfo pairing = *m_pairing;
    // The pairing stays also when sending is off, so a retry after enabling
    // it needs no new scan.
    if (!m_context.settings.sendVideoEnabled()) {
        move(SessionEvent::gaveUp, LinkStatuses::cameraSendDisabled);
        co_return;
    }
    QualityChoice &quality = m_context.quality;
    // A link that names a quality overrides the current choice; one without leaves the choice as
    // it was.
    if (pairing.quality())
        quality.choose(CameraQualityProfile::fromId(pairing.quality()).id);
    say(LinkStatuses::cameraStarting);

    // The failure is carried out of the handler because C++ allows no `co_await` inside a `catch`
    // block, and the cleanup below has to wait.
    std::exception_ptr failure;
    try {
        // Saving the link's quality fails the start like any later step:
        // passed on, it would leave it "preparing" for ever.
        if (pairing.quality()) {
            co_await m_context.services.settings->setString(SettingsKeys::quality, quality.quality());
            if (!guard)
                co_return;
        }
        co_await run();
    } catch (...) {
        failure = std::current_exception();
    }
    // No failure does not mean live: `run()` also returns normally after a denied permission, with
    // its own status already set, and that status must stay.
    if (!guard || !failure || !linkIsCurrent())
        co_return;
    giveUp(LinkMessages::senderConnectFailed, describeError(failure));
    // Closed before the wait, so messages still queued are not handled while the link is being
    // released.
    closeLink();
    co_await m_listener.releaseLink();
    if (!guard)
        co_return;
    m_context.renderers.detachLocal();
    // A code that never got us in is still good: Retry tries it again.
    if (m_pairingSpent || pairing.transport() != LinkTransport::wifi)
        m_pairing.reset();
}

QCoro::Task<> CameraSession::run()
{
    QPointer<CameraSession> guard(this);
    SessionServices &services = m_context.services;
    const PairingInfo pairing = *m_pairing;
    const bool usb = isUsb();
    if (!usb) {
        // Only the Wi-Fi path attaches a local stream to the renderers, so USB does not wait for
        // them.
        co_await m_context.renderers.waitUntilReady();
        if (!guard)
            co_return;
    }

    // Both are asked for, so the user sees every prompt at once.
    const bool camera = co_await services.permissions->requestCamera();
    if (!guard)
        co_return;
    const bool microphone = co_await services.permissions->requestMicrophone();
    if (!guard)
        co_return;
    // Both permissions are required, whatever the audio setting says. A denial returns rather than
    // throws, so `start()` does not run its failure cleanup.
    if (!camera || !microphone) {
        move(SessionEvent::gaveUp, LinkStatuses::cameraPermissionDenied);
        co_return;
    }

    // Streaming keeps the screen on whatever the setting: a camera that
    // sleeps mid-session drops the link.
    co_await services.keepAwake->enable();
    if (!guard)
        co_return;
    if (usb) {
        // USB makes both moves here, before and after the sender starts, since no peer connection
        // reports its progress.
        move(SessionEvent::joining, LinkStatuses::cameraOpeningUsb);
        co_await startUsbSenderWithFallback();
        if (guard)
            move(SessionEvent::peerConnected, LinkStatuses::cameraLiveUsb);
        co_return;
    }

    // The camera opens before the peer and the join, so a device that refuses every profile fails
    // the start while the one-time code is still unspent.
    const MediaStreamPtr stream = co_await openWebRtcCameraWithFallback(m_context.quality.profile());
    if (!guard)
        co_return;
    m_context.renderers.attachLocal(stream);
    co_await peer().open();
    if (!guard)
        co_return;
    // The tracks are on the peer before the receiver's offer can arrive.
    co_await services.webRtc->addLocalTracks();
    if (!guard)
        co_return;
    // The session is not live when `run()` ends: that move comes later, from
    // `onPeerConnectionState`.
    move(SessionEvent::joining, LinkStatuses::cameraConnecting);
    // If the join throws, `m_pairingSpent` stays false and `start()` keeps the pairing for a
    // retry.
    co_await services.signaling->join(pairing);
    // The receiver admitted us: its one-time code will admit nobody again.
    if (guard)
        m_pairingSpent = true;
}

// Leaves the chosen quality at the profile that really opened. If 1080p were asked for and only
// 720p opened, 720p would become both the current choice and the saved setting.
QCoro::Task<MediaStreamPtr> CameraSession::openWebRtcCameraWithFallback(const CameraQualityProfile &profile)
{
    QPointer<CameraSession> guard(this);
    MediaStreamPtr stream;
    // A coroutine lambda reads its captures from the lambda object, so `open` must outlive every
    // attempt. It is a local of this coroutine, which waits for them all; that also keeps the
    // reference to `stream` valid.
    const std::function<QCoro::Task<>(const CameraQualityProfile &)> open
        = [this, guard, &stream](const CameraQualityProfile &candidate) -> QCoro::Task<> {
        // A `StateError` is no device refusal to `deviceRefusal`, so a session that is gone does
        // not go on to try lower profiles.
        if (!guard)
            throw StateError(QStringLiteral("The session ended while the camera opened."));
        stream = co_await m_context.services.webRtc->openCamera(
            m_context.settings.audioEnabled(), candidate, m_context.settings.useFrontCamera());
    };
    const CameraQualityProfile *opened = co_await openWithProfileFallback(
        profile, open, deviceRefusal, QStringLiteral("No supported camera profile was found: "));
    if (!guard)
        throw StateError(QStringLiteral("The session ended while the camera opened."));
    m_context.quality.choose(opened->id);
    // Set before the save below, so it names what the camera runs at even when saving fails.
    // `changeLiveWifiQuality` goes back to this profile.
    m_openedQuality = opened->id;
    co_await m_context.services.settings->setString(SettingsKeys::quality, m_context.quality.quality());
    co_return stream;
}

// Starts from the current quality choice and reads the other settings at each attempt, so callers
// change the settings first and then call this. Failures are thrown to the caller.
QCoro::Task<> CameraSession::startUsbSenderWithFallback()
{
    QPointer<CameraSession> guard(this);
    const std::function<QCoro::Task<>(const CameraQualityProfile &)> open
        = [this, guard](const CameraQualityProfile &candidate) -> QCoro::Task<> {
        if (!guard)
            throw StateError(QStringLiteral("The session ended while the USB sender started."));
        co_await m_context.services.usbBridge->startSender(candidate.id, m_context.display.orientationMode(),
            m_context.settings.useFrontCamera(), m_context.settings.audioEnabled());
    };
    const CameraQualityProfile *started = co_await openWithProfileFallback(m_context.quality.profile(), open,
        deviceRefusal, QStringLiteral("No supported USB camera profile was found: "));
    if (!guard)
        throw StateError(QStringLiteral("The session ended while the USB sender started."));
    m_context.quality.choose(started->id);
    co_await m_context.services.settings->setString(SettingsKeys::quality, m_context.quality.quality());
}

// ---------------------------------------------------------------- the receiver's orders, and its leaving

QCoro::Task<> CameraSession::takeUp(const SignalingMessage &order)
{
    // Orders that match no branch are ignored. What a branch throws goes up to `handleSignal`,
    // which decides whether the session survives it.
    if (const auto *request = std::get_if<RequestQualityMessage>(&order)) {
        co_await setQuality(request->quality);
    } else if (const auto *orientation = std::get_if<OrientationMessage>(&order)) {
        co_await m_context.display.setOrientationMode(orientation->orientation);
    } else if (const auto *control = std::get_if<SetCameraControlMessage>(&order)) {
        answerControlRequest(control->request);
    } else if (const auto *offer = std::get_if<RememberOfferMessage>(&order)) {
        // The order is const and the handler takes its message by value, so a copy is made to be
        // moved into it.
        RememberOfferMessage copy = *offer;
        co_await takeRememberOffer(std::move(copy));
    } else if (const auto *answer = std::get_if<RememberedMessage>(&order)) {
        RememberedMessage copy = *answer;
        co_await keepRememberedReceiver(std::move(copy));
    }
}

void CameraSession::onSignalingPeerDisconnected()
{
    move(SessionEvent::otherSideLeft,
        LinkStatus(LinkRole::camera, LinkPhase::failed, LinkMessages::receiverDisconnected, NetworkException().text()));
}

// ---------------------------------------------------------------- USB

QCoro::Task<> CameraSession::applyCameraChoice()
{
    // Over USB the whole sender starts again, which may also settle on a lower profile; over Wi-Fi
    // the running engine switches cameras.
    if (isUsb())
        co_await startUsbSenderWithFallback();
    else
        co_await m_context.services.webRtc->switchCamera();
}

QCoro::Task<> CameraSession::applyMicrophoneChoice()
{
    // Before the stream is live nothing needs restarting, because `startSender` reads the audio
    // setting when it runs. Over Wi-Fi this does nothing.
    if (state() == SessionState::live && isUsb())
        co_await startUsbSenderWithFallback();
}

QCoro::Task<> CameraSession::reopenUsb()
{
    QPointer<CameraSession> guard(this);
    move(SessionEvent::retried, LinkStatuses::cameraReopening);
    std::exception_ptr failure;
    try {
        co_await startUsbSenderWithFallback();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    // A failed reopening ends in the status and is not thrown, so the caller learns the outcome
    // from the session's state.
    if (failure)
        onUsbStreamFailed(describeError(failure));
    else
        move(SessionEvent::peerConnected, LinkStatuses::cameraLiveUsb);
}

void CameraSession::onUsbStreamFailed(const QString &message)
{
    // Without a pairing `isUsb()` is false too, so a report that comes after a failed start
    // dropped the USB pairing changes nothing.
    if (!isUsb())
        return;
    giveUp(message, LinkErrorCodes::usbStreamFailed);
}
