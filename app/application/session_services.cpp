// SPDX-License-Identifier: MIT
#include "application/session_services.h"

#include "core/utils/clock.h"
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

SessionServices::SessionServices(Messenger &messenger)
    : messenger(&messenger),
      clock(&Clock::system()),
      settings(std::make_unique<SettingsStore>()),
      keepAwake(std::make_unique<KeepAwake>()),
      permissions(std::make_unique<Permissions>()),
      signaling(std::make_unique<LocalSignalingService>()),
      webRtc(std::make_unique<GstWebRtcService>()),
      usbBridge(std::make_unique<UsbBridgeService>()),
      virtualCamera(std::make_unique<VirtualCameraService>(messenger)),
      fallbackImages(std::make_unique<FallbackImageService>()),
      localRenderer(std::make_unique<VideoRenderer>()),
      remoteRenderer(std::make_unique<VideoRenderer>())
{
}

SessionServices::SessionServices(SessionServices &&) noexcept = default;
SessionServices &SessionServices::operator=(SessionServices &&) noexcept = default;
SessionServices::~SessionServices() = default;
