// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/link_role.h"

#include <memory>

class Clock;
class FallbackImageService;
class KeepAwake;
class Messenger;
class Permissions;
class SettingsStore;
class SignalingService;
class UsbBridge;
class VideoRenderer;
class VirtualCameraHost;
class VirtualCameraService;
class WebRtcService;

// Everything the session controller owns and talks to, handed over as one.
// The link services are held by their interfaces: the constructor builds the
// live ones, and tests replace single members with doubles before handing
// the set to the controller.
struct SessionServices {
    // `messenger` carries the native channels, and `virtualCameraHost` is
    // the host's own virtual camera (null where it has none); the host owns
    // both and they must outlive the controller.
    SessionServices(Messenger &messenger, VirtualCameraHost *virtualCameraHost);
    SessionServices(SessionServices &&) noexcept;
    SessionServices &operator=(SessionServices &&) noexcept;
    ~SessionServices();

    Messenger *messenger;
    // Where the session's timers come from; tests move their own.
    Clock *clock;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<KeepAwake> keepAwake;
    std::unique_ptr<Permissions> permissions;
    std::unique_ptr<SignalingService> signaling;
    std::unique_ptr<WebRtcService> webRtc;
    std::unique_ptr<UsbBridge> usbBridge;
    std::shared_ptr<VirtualCameraService> virtualCamera;
    std::unique_ptr<FallbackImageService> fallbackImages;
    std::unique_ptr<VideoRenderer> localRenderer;
    std::unique_ptr<VideoRenderer> remoteRenderer;
    // Not a service: the role start-up opens while none is stored, which is
    // the host's to say (a phone is a camera, a computer receives).
    LinkRole defaultRole = LinkRole::camera;
};
