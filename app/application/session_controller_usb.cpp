// SPDX-License-Identifier: MIT
// What the controller does when the native USB half reports something.
#include "application/session_controller.h"

#include "application/receiver_display.h"
#include "application/settings_keys.h"
#include "data/platform/settings_store.h"

#include "core/utils/run_detached.h"
#include "data/services/usb/usb_bridge.h"
#include "data/services/virtual_camera_service.h"
#include "domain/models/link_statuses.h"

#include <QPointer>

void SessionController::onUsbConnected(std::optional<int> width, std::optional<int> height,
    std::optional<int> frameRate, std::optional<QString> orientation)
{
    // The phone's orientation text is accepted and not used: the picture's
    // turn comes from its "sourceRotation" reports.
    Q_UNUSED(orientation);
    if (width && height)
        m_display->setSourceSize(*width, *height);
    m_qualityChoice.takeStreamSize(width, height, frameRate);
    runDetached(m_display->restoreDevicePreferences(), "restoring the phone's display settings");
    setStatus(LinkStatuses::receiverLiveUsb);
}

void SessionController::onUsbQualityRequested(const QString &qualityId)
{
    if (m_status.role() == LinkRole::camera)
        runDetached(setQuality(qualityId), "changing the quality at the phone's request");
}

void SessionController::onUsbOrientationRequested(const QString &orientationMode)
{
    runDetached(m_display->setOrientationMode(orientationMode), "applying the phone's orientation");
}

void SessionController::onUsbStopRequested()
{
    runDetached(stop(), "stopping at the phone's request");
}

void SessionController::onUsbDisconnected(const QString &message)
{
    if (m_status.role() != LinkRole::receiver)
        return;
    if (!m_pairing || m_pairing->transport() != LinkTransport::usb)
        return;
    // The pairing panel comes back, ready for the phone to return.
    m_display->endSession();
    setStatus(LinkStatus(LinkRole::receiver, LinkPhase::waiting, message, message));
}

void SessionController::onUsbSenderFailed(const QString &message)
{
    if (m_status.role() != LinkRole::camera)
        return;
    if (!m_pairing || m_pairing->transport() != LinkTransport::usb)
        return;
    setStatus(LinkStatus(LinkRole::camera, LinkPhase::failed, message, LinkErrorCodes::usbStreamFailed));
}

void SessionController::onUsbCapabilities(int profileMask)
{
    if (m_qualityChoice.profileMask() == profileMask)
        return;
    if (m_qualityChoice.setProfileMask(profileMask))
        runDetached(saveQuality(), "saving the quality the phone allows");
    notify();
}

QCoro::Task<> SessionController::saveQuality()
{
    QPointer<SessionController> guard(this);
    const QString quality = m_qualityChoice.quality();
    co_await m_services.virtualCamera->setQuality(quality);
    if (!guard)
        co_return;
    co_await m_services.settings->setString(SettingsKeys::quality, quality);
}

void SessionController::onUsbSourceRotation(int degrees)
{
    m_display->setSourceRotation(degrees);
}

void SessionController::onUsbPairingRequested(const PairingInfo &pairing)
{
    m_pendingPairing = pairing;
    notify();
}
