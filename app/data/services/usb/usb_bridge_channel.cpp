// SPDX-License-Identifier: MIT
#include "data/services/usb/usb_bridge_channel.h"

#include "data/platform/messenger.h"
#include "data/services/usb/usb_bridge_service.h"

#include <QPointer>

UsbBridgeChannel::UsbBridgeChannel(Messenger &messenger, UsbBridgeService &bridge) : m_messenger(messenger)
{
    QPointer<UsbBridgeService> target(&bridge);
    m_messenger.setHandler(
        UsbBridgeService::channelName, [target](MethodCall call) -> QCoro::Task<MethodReply> {
            if (!target)
                co_return MethodReply::notImplemented();
            const UsbNativeReply reply = target->handleNativeCall(call.method(), call.arguments());
            if (reply.isSuccess())
                co_return MethodReply::success(reply.value);
            co_return MethodReply::error(reply.code, reply.message, reply.details);
        });
}

UsbBridgeChannel::~UsbBridgeChannel()
{
    m_messenger.setHandler(UsbBridgeService::channelName, {});
}
