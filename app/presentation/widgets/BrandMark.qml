// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

// The logo with the product name beside it.
Row {
    id: mark

    property bool compact: false
    property bool showName: true

    spacing: 12

    KestrovaLogo {
        size: mark.compact ? 34 : 42
        background: Theme.primary
        foreground: Theme.onPrimary
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        objectName: "brandName"
        visible: mark.showName
        text: "Kestrova"
        color: "white"
        font.family: Theme.fontFamily
        font.pixelSize: mark.compact ? 20 : 24
        font.weight: Font.Black
        font.letterSpacing: -0.5
        anchors.verticalCenter: parent.verticalCenter
    }
}
