// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

MethodScreen {
    objectName: "CameraMethodScreen"
    heading: "Use your phone as a camera"
    subtitle: "Choose how this phone should connect to Kestrova Receiver."
    first: ["wifi", "WIRELESS", "Connect over Wi-Fi", "Scan the QR code shown on the receiver.", "/camera/wifi"]
    second: ["usb", "CABLE", "Connect over USB", "The receiver will open this phone through an authorized USB cable.", "/camera/usb"]
}
