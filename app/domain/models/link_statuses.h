// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/link_status.h"

#include <QString>

// Every status text the app shows exists once, here. Statuses whose message or
// error is only known at run time are built from the texts below.
namespace LinkErrorCodes {
inline const QString permissionDenied = QStringLiteral("permission_denied");
inline const QString sendVideoDisabled = QStringLiteral("send_video_disabled");
inline const QString usbStreamFailed = QStringLiteral("usb_stream_failed");
inline const QString pairingSpent = QStringLiteral("pairing_spent");
} // namespace LinkErrorCodes

namespace LinkMessages {
inline const QString ready = QStringLiteral("Ready");
inline const QString openingLocalLink = QStringLiteral("Opening a local link…");
inline const QString preparingUsbTunnel = QStringLiteral("Preparing the USB video tunnel…");
inline const QString scanTheCode = QStringLiteral("Scan the code with your phone");
inline const QString usbWaitingForCamera = QStringLiteral("USB connected. Waiting for the camera…");
inline const QString usbPlugInPhone = QStringLiteral(
    "Plug in an Android phone with USB debugging on (Settings → Developer options).");
inline const QString usbCameraDisconnected = QStringLiteral("USB camera disconnected.");
inline const QString usbPlugBackToGoOn = QStringLiteral("Plug the phone back in: Kestrova goes on by itself.");
inline const QString usbPlugBackThenReconnect = QStringLiteral("Plug the phone back in, then choose Reconnect phone.");
inline const QString usbPhoneBack = QStringLiteral("The phone is plugged in again. Reconnect to use it.");
inline const QString usbPageNotOpened
    = QStringLiteral("The phone did not open the camera page. Open the address shown here in its browser.");
inline const QString receivingDisabled = QStringLiteral("Video receiving is disabled in Settings.");
inline const QString phoneFound = QStringLiteral("Phone found. Negotiating video…");
inline const QString phoneDisconnected = QStringLiteral("Phone disconnected. Ready to pair again.");
inline const QString liveToReceiver = QStringLiteral("Live to receiver");
inline const QString cameraIsLive = QStringLiteral("Camera is live");
inline const QString liveOverUsb = QStringLiteral("Live over USB");
inline const QString startingCamera = QStringLiteral("Starting the camera…");
inline const QString permissionsRequired
    = QStringLiteral("Camera and microphone permissions are required for streaming.");
inline const QString sendingDisabled = QStringLiteral("Video sending is disabled in Settings.");
inline const QString openingUsbStream = QStringLiteral("Opening the USB video stream…");
inline const QString connectingSecurely = QStringLiteral("Connecting securely…");
inline const QString reopeningCamera = QStringLiteral("Reopening the camera…");
// Over a live session whose picture stopped arriving; the session status
// itself stays as it is.
inline const QString waitingForVideo = QStringLiteral("Waiting for video…");

// Messages of failures built by the controller from a causing error.
inline const QString linkInterrupted = QStringLiteral("The video link was interrupted.");
inline const QString receiverDisconnected = QStringLiteral("Receiver disconnected.");
inline const QString receiverStartFailed = QStringLiteral("Could not start the receiver.");
inline const QString sessionStartFailed = QStringLiteral("The video session could not start.");
inline const QString senderConnectFailed = QStringLiteral("Could not connect to the receiver.");
inline const QString pairingSpent
    = QStringLiteral("This pairing code was used up. Scan the code the receiver shows now.");
} // namespace LinkMessages

namespace LinkStatuses {
inline const LinkStatus ready { std::nullopt, LinkPhase::idle, LinkMessages::ready };

inline const LinkStatus receiverOpeningWifi { LinkRole::receiver, LinkPhase::preparing,
    LinkMessages::openingLocalLink };
inline const LinkStatus receiverPreparingUsb { LinkRole::receiver, LinkPhase::preparing,
    LinkMessages::preparingUsbTunnel };
inline const LinkStatus receiverScanTheCode { LinkRole::receiver, LinkPhase::waiting, LinkMessages::scanTheCode };
inline const LinkStatus receiverUsbWaiting { LinkRole::receiver, LinkPhase::waiting,
    LinkMessages::usbWaitingForCamera };
inline const LinkStatus receiverUsbPlugInPhone { LinkRole::receiver, LinkPhase::waiting,
    LinkMessages::usbPlugInPhone };
inline const LinkStatus receiverDisabled { LinkRole::receiver, LinkPhase::waiting, LinkMessages::receivingDisabled };
inline const LinkStatus receiverPhoneFound { LinkRole::receiver, LinkPhase::connecting, LinkMessages::phoneFound };
inline const LinkStatus receiverPhoneDisconnected { LinkRole::receiver, LinkPhase::waiting,
    LinkMessages::phoneDisconnected };
inline const LinkStatus cameraLive { LinkRole::camera, LinkPhase::connected, LinkMessages::liveToReceiver };
inline const LinkStatus receiverLive { LinkRole::receiver, LinkPhase::connected, LinkMessages::cameraIsLive };
inline const LinkStatus receiverLiveUsb { LinkRole::receiver, LinkPhase::connected, LinkMessages::liveOverUsb };

inline const LinkStatus cameraStarting { LinkRole::camera, LinkPhase::preparing, LinkMessages::startingCamera };
inline const LinkStatus cameraPermissionDenied { LinkRole::camera, LinkPhase::failed, LinkMessages::permissionsRequired,
    LinkErrorCodes::permissionDenied };
inline const LinkStatus cameraSendDisabled { LinkRole::camera, LinkPhase::failed, LinkMessages::sendingDisabled,
    LinkErrorCodes::sendVideoDisabled };
inline const LinkStatus cameraOpeningUsb { LinkRole::camera, LinkPhase::connecting, LinkMessages::openingUsbStream };
inline const LinkStatus cameraLiveUsb { LinkRole::camera, LinkPhase::connected, LinkMessages::liveOverUsb };
inline const LinkStatus cameraConnecting { LinkRole::camera, LinkPhase::connecting, LinkMessages::connectingSecurely };
inline const LinkStatus cameraReopening { LinkRole::camera, LinkPhase::connecting, LinkMessages::reopeningCamera };
} // namespace LinkStatuses
