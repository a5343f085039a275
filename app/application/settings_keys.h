// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The keys of the persistent settings. The display keys also exist per phone,
// as "device." + serial + "." + key.
namespace SettingsKeys {
inline const QString sendVideoEnabled = QStringLiteral("sendVideoEnabled");
inline const QString receiveVideoEnabled = QStringLiteral("receiveVideoEnabled");
inline const QString keepScreenOn = QStringLiteral("keepScreenOn");
inline const QString virtualCameraEnabled = QStringLiteral("virtualCameraEnabled");
inline const QString virtualMicrophoneEnabled = QStringLiteral("virtualMicrophoneEnabled");
inline const QString audioEnabled = QStringLiteral("audioEnabled");
inline const QString useFrontCamera = QStringLiteral("useFrontCamera");
inline const QString defaultTransport = QStringLiteral("defaultTransport");
inline const QString preferredRole = QStringLiteral("preferredRole");
inline const QString launchDirectly = QStringLiteral("launchDirectly");
inline const QString quality = QStringLiteral("quality");
inline const QString fallbackImagePath = QStringLiteral("fallbackImagePath");
inline const QString preferredNetworkInterface = QStringLiteral("preferredNetworkInterface");
// The camera page's HTTPS port; read when the program starts.
inline const QString cameraPagePort = QStringLiteral("cameraPagePort");
inline const QString orientationMode = QStringLiteral("orientationMode");
inline const QString rotation = QStringLiteral("rotation");
inline const QString mirrorPreview = QStringLiteral("mirrorPreview");
inline const QString fillScreen = QStringLiteral("fillScreen");
inline const QString cropMode = QStringLiteral("cropMode");
inline const QString cropPositionX = QStringLiteral("cropPositionX");
inline const QString cropPositionY = QStringLiteral("cropPositionY");
inline const QString freeCropX = QStringLiteral("freeCropX");
inline const QString freeCropY = QStringLiteral("freeCropY");
inline const QString freeCropWidth = QStringLiteral("freeCropWidth");
inline const QString freeCropHeight = QStringLiteral("freeCropHeight");
// Set once the stored manual rotations of earlier versions have been dropped.
inline const QString sourceRotationAware = QStringLiteral("sourceRotationAware2");
inline const QString devicePrefix = QStringLiteral("device.");
} // namespace SettingsKeys
