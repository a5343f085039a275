// SPDX-License-Identifier: MIT
#include "application/sessions/camera_session.h"

#include "application/session_services.h"
#include "application/sessions/session_context.h"
#include "data/services/remembered/camera_key_pair.h"
#include "data/services/remembered/remembered_receiver_store.h"
#include "data/services/signaling/signaling_service.h"
#include "domain/errors/kestrova_error.h"

#include <QDebug>
#include <QPointer>
#include <QSysInfo>

// Lets a receiver remember this camera, in two steps joined by `m_rememberOffer`. The offer is
// answered with a public key, and the receiver's details wait in that field together with the key
// pair. Only when the receiver's answer brings a camera id are they written to the store. Failures
// of type `KestrovaError` are logged and leave the running link alone.
QCoro::Task<> CameraSession::takeRememberOffer(RememberOfferMessage offer)
{
    const std::optional<PairingInfo> &link = pairing();
    if (!link || isUsb() || offer.receiver.isEmpty())
        co_return;
    RememberedReceiverStore receivers(*m_context.services.settings);
    // One key per receiver: asked again, this camera answers with the same.
    std::optional<RememberedReceiver> known = receivers.find(offer.receiver);
    RememberedReceiver receiver = known ? *known : RememberedReceiver {};
    try {
        if (!known)
            receiver.keyPem = CameraKeyPair::generate().toPem();
        const QByteArray publicKey = CameraKeyPair::fromPem(receiver.keyPem).publicKey();
        // Name, host and port are taken anew for a known receiver as well, so one that has moved
        // to another address is saved with the new one.
        receiver.fingerprint = offer.receiver;
        receiver.name = offer.name;
        receiver.host = link->host();
        receiver.port = link->port();
        // Kept before the message goes out, so the receiver's answer finds it.
        m_rememberOffer = receiver;
        m_context.services.signaling->send(
            RememberMeMessage { publicKey, QStringLiteral("%1 · Kestrova").arg(QSysInfo::machineHostName()) });
    } catch (const KestrovaError &error) {
        qWarning().noquote() << "Kestrova camera: cannot be remembered -" << error.text();
    }
}

QCoro::Task<> CameraSession::keepRememberedReceiver(RememberedMessage answer)
{
    // Taking the offer also clears it: a second answer, or one without an offer, finds nothing and
    // is ignored.
    std::optional<RememberedReceiver> receiver = std::exchange(m_rememberOffer, std::nullopt);
    if (!receiver)
        co_return;
    // A refusal saves nothing, and an entry stored earlier for this receiver stays as it is.
    if (!answer.camera) {
        qInfo().noquote() << "Kestrova camera: the receiver will not remember this camera -" << answer.refused;
        co_return;
    }
    receiver->cameraId = *answer.camera;
    RememberedReceiverStore receivers(*m_context.services.settings);
    try {
        co_await receivers.save(std::move(*receiver));
        qInfo() << "Kestrova camera: the receiver remembers this camera; `kestrova send --remembered` joins it again";
    } catch (const KestrovaError &error) {
        qWarning().noquote() << "Kestrova camera: could not keep the receiver -" << error.text();
    }
}
