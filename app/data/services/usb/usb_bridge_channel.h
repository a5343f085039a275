// SPDX-License-Identifier: MIT
#pragma once

class Messenger;
class UsbBridge;

// Wires the native half's calls to the bridge for as long as it lives: the
// bridge itself knows no messenger. The bridge must outlive the channel.
class UsbBridgeChannel {
public:
    UsbBridgeChannel(Messenger &messenger, UsbBridge &bridge);
    ~UsbBridgeChannel();
    UsbBridgeChannel(const UsbBridgeChannel &) = delete;
    UsbBridgeChannel &operator=(const UsbBridgeChannel &) = delete;

private:
    Messenger &m_messenger;
};
