// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

// A Material icon by its ligature name ("lock", "usb", …).
Text {
    property string name
    property real size: 24

    text: name
    font.family: Theme.iconFontFamily
    font.pixelSize: size
    color: Theme.onSurface
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
