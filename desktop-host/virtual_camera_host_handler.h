// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/method_call.h"
#include "data/platform/method_reply.h"

#include <QVariantMap>

class Messenger;
class VirtualCameraComponent;
class VirtualMicrophoneComponent;

// The host's end of the virtual-camera channel. With a component (Linux),
// it answers with the component's status and hands it every display value;
// without one (the Windows build), it reports the camera as unavailable with
// a sentence for the user and accepts the display values without effect.
// The virtual microphone is switched and asked on the same channel.
class VirtualCameraHostHandler {
public:
    // The status maps of a host without a component.
    static QVariantMap statusMap();
    static QVariantMap microphoneStatusMap();

    // Answers synchronously; every call gets exactly one reply.
    static MethodReply handle(const MethodCall &call, VirtualCameraComponent *component = nullptr,
        VirtualMicrophoneComponent *microphone = nullptr);

    // Installs the handler on the app's messenger under the channel's name;
    // the components, when given, must outlive the installation.
    static void install(Messenger &messenger, VirtualCameraComponent *component = nullptr,
        VirtualMicrophoneComponent *microphone = nullptr);
    static void uninstall(Messenger &messenger);
};
