// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/method_call.h"
#include "data/platform/method_reply.h"

#include <QVariantMap>

class Messenger;

// The host's end of the virtual-camera channel. This build carries no
// virtual-camera component, so it reports the camera as unavailable with a
// sentence for the user, and accepts rotation and mirror without effect.
class VirtualCameraHostHandler {
public:
    // The status map every status call is answered with.
    static QVariantMap statusMap();

    // Answers synchronously; every call gets exactly one reply.
    static MethodReply handle(const MethodCall &call);

    // Installs the handler on the app's messenger under the channel's name.
    static void install(Messenger &messenger);
    static void uninstall(Messenger &messenger);
};
