// SPDX-License-Identifier: MIT
#include "data/services/usb/usb_bridge_channel.h"

#include "data/platform/messenger.h"
#include "data/services/usb/usb_bridge.h"

UsbBridgeChannel::UsbBridgeChannel(Messenger &messenger, UsbBridge &bridge) : m_messenger(messenger)
{
    // The bridge answers before the handler returns, and the handler is gone
    // once the channel is: no call can reach a bridge that is gone.
    UsbBridge *target = &bridge;
    m_messenger.setHandler(UsbBridge::channelName, [target](MethodCall call) -> QCoro::Task<MethodReply> {
        const UsbNativeReply reply = target->handleNativeCall(call.method(), call.arguments());
        if (reply.isSuccess())
            co_return MethodReply::success(reply.value);
        co_return MethodReply::error(reply.code, reply.message, reply.details);
    });
}

UsbBridgeChannel::~UsbBridgeChannel()
{
    m_messenger.setHandler(UsbBridge::channelName, {});
}
