// SPDX-License-Identifier: MIT
#include "application/sessions/receiver_session.h"

#include "application/session_services.h"
#include "application/session_renderers.h"
#include "application/sessions/session_context.h"
#include "application/sessions/session_event.h"
#include "core/utils/clock.h"
#include "core/utils/clock_timer.h"
#include "core/utils/run_detached.h"
#include "data/services/remembered/remembered_camera_store.h"
#include "data/services/signaling/signaling_service.h"
#include "domain/errors/kestrova_error.h"
#include "domain/models/link_statuses.h"

#include <QPointer>
#include <QSysInfo>

#include <chrono>

namespace {

// How soon a forget made by another process (`kestrova settings forget`)
// ends the session; one made here ends it at once.
constexpr std::chrono::milliseconds forgetPollInterval { 2000 };

} // namespace

void ReceiverSession::noteAdmittedCamera()
{
    m_offeredToRemember = false;
    m_rememberedCamera.reset();
    const std::optional<QString> id = m_context.services.signaling->admittedCamera();
    if (!id)
        return;
    m_rememberedCamera = m_context.rememberedCameras.find(*id);
    if (m_rememberedCamera)
        runDetached(m_context.rememberedCameras.markSeen(*id), "marking a remembered camera seen");
}

// Only a camera that paired with the code and went live is offered; one that
// came back with its key is remembered already.
void ReceiverSession::offerToRemember()
{
    if (m_offeredToRemember || m_rememberedCamera || isUsb() || !m_cameraPageLink
        || m_cameraPageLink->sha256Fingerprint().isEmpty())
        return;
    m_offeredToRemember = true;
    m_context.services.signaling->send(
        RememberOfferMessage { m_cameraPageLink->sha256Fingerprint(), QSysInfo::machineHostName() });
}

QCoro::Task<> ReceiverSession::rememberCamera(RememberMeMessage message)
{
    // Answers our own offer, once: a camera cannot enrol itself unasked.
    if (!m_offeredToRemember || m_rememberedCamera)
        co_return;
    QPointer<ReceiverSession> guard(this);
    SignalingService &signaling = *m_context.services.signaling;
    try {
        RememberedCamera camera = co_await m_context.rememberedCameras.remember(message.publicKey, message.name);
        if (!guard || !linkIsCurrent())
            co_return;
        qInfo().noquote() << QStringLiteral("Kestrova receiver: remembers the camera \"%1\"").arg(camera.name);
        m_rememberedCamera = std::move(camera);
        signaling.send(RememberedMessage { m_rememberedCamera->id, {} });
        notify();
    } catch (const KestrovaError &error) {
        if (guard && linkIsCurrent())
            signaling.send(RememberedMessage { std::nullopt, error.text() });
    }
}

void ReceiverSession::watchForForgetting()
{
    if (state() != SessionState::live || !m_rememberedCamera) {
        m_forgetWatch.reset();
        return;
    }
    if (m_forgetWatch)
        return;
    m_forgetWatch = m_context.services.clock->start(forgetPollInterval, true, [this] {
        if (m_rememberedCamera && !m_context.rememberedCameras.find(m_rememberedCamera->id))
            onCameraForgotten(m_rememberedCamera->id);
    });
}

void ReceiverSession::onCameraForgotten(const QString &id)
{
    if (!m_rememberedCamera || m_rememberedCamera->id != id)
        return;
    qInfo() << "Kestrova receiver: the live camera was forgotten; its session ends";
    m_rememberedCamera.reset();
    const LinkStatus status(LinkRole::receiver, LinkPhase::waiting, LinkMessages::phoneDisconnected,
        QStringLiteral("This camera was forgotten; it needs a new code to connect again."));
    // Left, as if it had closed its page: the screens show a fresh code.
    if (!move(SessionEvent::otherSideLeft, status))
        return;
    m_context.renderers.detachRemote();
    closeLink();
    runDetached(closeLinkServices(), "cutting a forgotten camera's link");
}
