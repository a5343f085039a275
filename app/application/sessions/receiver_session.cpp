// SPDX-License-Identifier: MIT
#include "application/sessions/receiver_session.h"

#include "application/camera_control_pacer.h"
#include "application/describe_error.h"
#include "application/network_device_choice.h"
#include "application/peer_session.h"
#include "application/picture_stall_watch.h"
#include "application/quality_choice.h"
#include "application/session_renderers.h"
#include "application/session_services.h"
#include "application/session_settings.h"
#include "application/sessions/session_context.h"
#include "application/sessions/session_event.h"
#include "core/utils/completer.h"
#include "core/utils/run_detached.h"
#include "data/platform/keep_awake.h"
#include "data/services/remembered/remembered_camera_store.h"
#include "data/services/signaling/signaling_service.h"
#include "data/services/usb/usb_bridge.h"
#include "data/services/video_renderer.h"
#include "domain/models/link_statuses.h"

#include <QDebug>
#include <QPointer>

// Runs a receiver's session from its start to the camera leaving. Starting goes through open,
// which takes the Wi-Fi path here or hands over to startUsb, and turns what they throw into a
// given-up state. A camera that joins then sets off the negotiation, in which this side makes the
// offer. State changes come back through notify, which brings the picture watch, the offer to
// remember and the forget watch into line before the listener hears. Coroutines hold a QPointer to
// the session and look at it after a wait before touching members again.
ReceiverSession::ReceiverSession(LinkTransport transport, SessionContext &context, SessionListener &listener)
    : LinkSession(transport == LinkTransport::usb ? LinkStatuses::receiverPreparingUsb
                                                  : LinkStatuses::receiverOpeningWifi,
          context, listener),
      m_transport(transport),
      m_pictureWatch(std::make_unique<PictureStallWatch>(
          *context.services.clock, static_cast<PictureStallListener &>(*this))),
      m_started(std::make_shared<Completer>())
{
    connect(context.services.remoteRenderer.get(), &VideoRenderer::frameRendered, this,
        [this] { m_pictureWatch->frameArrived(); });
    connect(&context.rememberedCameras, &RememberedCameraStore::forgotten, this,
        &ReceiverSession::onCameraForgotten);
}

ReceiverSession::~ReceiverSession()
{
    // Frees whoever still waits on a start that was cut short. After a finished start this
    // completes the same object a second time.
    m_started->complete();
}

QCoro::Task<> ReceiverSession::start(QString token)
{
    // A copy of its own, because the session may be destroyed while open is suspended; nothing
    // after that wait reads a member.
    const std::shared_ptr<Completer> started = m_started;
    co_await open(std::move(token));
    started->complete();
}

QCoro::Task<> ReceiverSession::open(QString token)
{
    QPointer<ReceiverSession> guard(this);
    if (!m_context.settings.receiveVideoEnabled()) {
        move(SessionEvent::gaveUp, LinkStatuses::receiverDisabled);
        co_return;
    }
    const bool usb = m_transport == LinkTransport::usb;
    say(usb ? LinkStatuses::receiverPreparingUsb : LinkStatuses::receiverOpeningWifi);
    try {
        // A settings file that takes no writes fails the start like any other
        // cause: passed on, it would leave the status at "preparing" for ever.
        co_await m_context.settings.setDefaultTransport(m_transport);
        if (!guard)
            co_return;
        if (usb)
            co_await startUsb(token);
        else
            co_await startWifi(token);
    } catch (...) {
        // The guard is tested first, since linkIsCurrent reads the session. A link closed
        // meanwhile has its failure dropped, so a late error cannot overwrite the status that
        // closing left.
        if (guard && linkIsCurrent()) {
            giveUp(LinkMessages::receiverStartFailed, describeError(std::current_exception()));
            // A failed start keeps nothing running: no watch on the phones,
            // no tunnel into a server that is not there.
            if (usb)
                runDetached(m_context.services.usbBridge->stop(), "ending a failed USB start");
        }
    }
}

QCoro::Task<> ReceiverSession::startWifi(QString token)
{
    QPointer<ReceiverSession> guard(this);
    SessionServices &services = m_context.services;
    // The list must be loaded before selectedAddress is asked for below.
    m_context.network.load(services.signaling->discoverNetworkDevices(), m_context.settings.preferredNetworkInterface());
    co_await services.keepAwake->enable();
    if (!guard)
        co_return;
    const std::optional<QString> address = m_context.network.selectedAddress();
    // The link names the quality chosen when hosting began.
    const QString quality = m_context.quality.quality();
    // The quality was copied before this wait, so the pairing and the page link name the same one
    // even if the choice changes meanwhile.
    const SignalingEndpoint endpoint = co_await services.signaling->host(address, token);
    if (!guard)
        co_return;
    m_pairing = PairingInfo(endpoint.address, endpoint.port, token, LinkTransport::wifi, quality);
    // Without a served page the link stays empty, and offerToRemember then offers nothing.
    if (endpoint.cameraPage) {
        m_cameraPageLink = CameraPageLink(endpoint.address, endpoint.cameraPage->port, token, quality,
            endpoint.cameraPage->sha256Fingerprint, endpoint.port);
    }
    qInfo().noquote() << QStringLiteral("Kestrova receiver listens on %1").arg(m_pairing->hostAndPort());
    // Comes last because a move notifies: the pairing and page link must be in place when the
    // screens read them.
    move(SessionEvent::prepared, LinkStatuses::receiverScanTheCode);
}

void ReceiverSession::standAt(LinkStatus status, std::optional<PairingInfo> pairing)
{
    m_started->complete();
    LinkSession::standAt(std::move(status), std::move(pairing));
}

void ReceiverSession::notify()
{
    // Runs on every notify, so the watch is told to start again and again while the picture is
    // live.
    followPicture();
    // Reached at each notify while live; a flag inside keeps it to one offer per joined camera.
    if (state() == SessionState::live)
        offerToRemember();
    watchForForgetting();
    LinkSession::notify();
}

void ReceiverSession::followPicture()
{
    if (state() == SessionState::live && m_context.services.remoteRenderer->hasStream())
        m_pictureWatch->start();
    else
        m_pictureWatch->stop();
}

bool ReceiverSession::pictureStalled() const
{
    return m_pictureWatch->isStalled();
}

void ReceiverSession::onPictureStallChanged()
{
    // Goes past this class's own notify, which would call start or stop on the watch from inside
    // the watch's report.
    LinkSession::notify();
}

void ReceiverSession::askForQuality(const QString &qualityId)
{
    m_context.services.signaling->send(RequestQualityMessage { qualityId });
}

LinkStatus ReceiverSession::liveStatus() const
{
    return isUsb() ? LinkStatuses::receiverLiveUsb : LinkStatuses::receiverLive;
}

// ---------------------------------------------------------------- the camera joins and leaves

void ReceiverSession::onSignalingPeerConnected()
{
    // Must precede the negotiation, whose first move already notifies: what was noted about the
    // previous camera has to be gone by then.
    noteAdmittedCamera();
    runDetached(beginNegotiation(), "negotiating with the camera");
}

QCoro::Task<> ReceiverSession::beginNegotiation()
{
    QPointer<ReceiverSession> guard(this);
    // A live link is never handed to a second joiner.
    if (!move(SessionEvent::joining, LinkStatuses::receiverPhoneFound))
        co_return;
    try {
        co_await peer().open();
        if (!guard)
            co_return;
        // Needs the peer opened above. No member is touched after it, so the guard is not asked
        // again on success.
        co_await peer().offer();
    } catch (...) {
        if (guard && linkIsCurrent())
            giveUp(LinkMessages::sessionStartFailed, describeError(std::current_exception()));
    }
}

void ReceiverSession::onSignalingPeerDisconnected()
{
    m_context.renderers.detachRemote();
    // Over USB a closed page and a pulled cable look the same here; the
    // phone list tells them apart.
    if (isUsb()) {
        // The state stays as it was until the answer is in: a 500 ms pause, then a fresh phone
        // listing.
        runDetached(tellPageFromCable(), "telling a closed page from a pulled cable");
        return;
    }
    // The peer stays: its own later reports still count.
    move(SessionEvent::otherSideLeft, LinkStatuses::receiverPhoneDisconnected);
}
