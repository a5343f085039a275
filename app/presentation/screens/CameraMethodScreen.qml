// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

MethodScreen {
    objectName: "CameraMethodScreen"
    heading: "Use your phone as a camera"
    subtitle: "Choose how this phone should connect to Kestrova Receiver."
    first: ["wifi", "WIRELESS", "Connect over Wi-Fi", "Scan the QR code shown on the receiver.", "/camera/wifi"]
    second: ["usb", "CABLE", "Connect over USB", "Plug an Android phone into the receiver: its browser becomes the camera.", "/camera/usb"]
}
