// SPDX-License-Identifier: MIT
#include "application/session_services.h"

#include "application/settings_keys.h"
#include "core/utils/clock.h"
#include "data/platform/camera_page_certificate.h"
#include "data/platform/keep_awake.h"
#include "data/platform/messenger.h"
#include "data/platform/permissions.h"
#include "data/platform/settings_store.h"
#include "data/services/fallback_image_service.h"
#include "data/services/signaling/local_signaling_service.h"
#include "data/services/usb/usb_bridge_service.h"
#include "data/services/video_renderer.h"
#include "data/services/virtual_camera_service.h"
#include "data/services/webrtc/gst_webrtc_service.h"

namespace {

// A Wi-Fi receiver serves the camera page beside its signalling, on the port
// the settings name (a sibling of the signalling's by default).
std::unique_ptr<SignalingService> makeSignaling(const SettingsStore &settings)
{
    auto signaling = std::make_unique<LocalSignalingService>();
    // A missing setting becomes 0, which the range check below turns down, so it ends at the
    // default port like any other unusable number.
    const int stored = settings.getInt(SettingsKeys::cameraPagePort).value_or(0);
    const bool valid = stored > 0 && stored <= 65535;
    // The range is checked on the int before narrowing: 70000 cast straight to quint16 would wrap
    // to 4464 and pass for a real port.
    const quint16 port = valid ? static_cast<quint16>(stored) : LocalSignalingService::defaultCameraPagePort;
    signaling->setCameraPage(port, CameraPageCertificate::defaultFolder());
    return signaling;
}

} // namespace

// Members are built in the order the header declares them, so `settings` must stay declared above
// `signaling`: `makeSignaling` reads the store while the set is still being constructed. Inside
// the initialisers `messenger` means the parameter, whose address is kept without taking
// ownership.
SessionServices::SessionServices(Messenger &messenger, VirtualCameraHost *virtualCameraHost)
    : messenger(&messenger),
      clock(&Clock::system()),
      settings(std::make_unique<SettingsStore>()),
      keepAwake(std::make_unique<KeepAwake>()),
      permissions(std::make_unique<Permissions>()),
      signaling(makeSignaling(*settings)),
      webRtc(std::make_unique<GstWebRtcService>()),
      usbBridge(std::make_unique<UsbBridgeService>()),
      virtualCamera(std::make_shared<VirtualCameraService>(virtualCameraHost)),
      fallbackImages(std::make_unique<FallbackImageService>()),
      localRenderer(std::make_unique<VideoRenderer>()),
      remoteRenderer(std::make_unique<VideoRenderer>())
{
}

// The moves and the destructor are defaulted here, not in the header, because the unique_ptr
// members need their complete types to delete what they hold, and the header only declares those
// types.
SessionServices::SessionServices(SessionServices &&) noexcept = default;
SessionServices &SessionServices::operator=(SessionServices &&) noexcept = default;
SessionServices::~SessionServices() = default;
