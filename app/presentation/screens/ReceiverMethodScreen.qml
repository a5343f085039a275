// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

MethodScreen {
    objectName: "ReceiverMethodScreen"
    heading: "Receive video"
    subtitle: "Choose how your phone will send its camera feed to this computer."
    first: ["usb", "FASTEST SETUP", "Use USB", "Plug in an Android phone with USB debugging on: its browser opens the camera.", "/receiver/usb"]
    second: ["wifi", "WIRELESS", "Use Wi-Fi", "Scan a pairing code and keep both devices on the same network.", "/receiver/wifi"]
}
