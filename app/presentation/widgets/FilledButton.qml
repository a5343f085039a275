// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// The theme's filled button: primary colour, corner radius 16.
Button {
    id: button

    leftPadding: 24
    rightPadding: 24
    topPadding: 14
    bottomPadding: 14

    contentItem: Text {
        text: button.text
        color: Theme.onPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 15
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 48
        radius: Theme.buttonRadius
        color: button.down ? Qt.darker(Theme.primary, 1.15) : Theme.primary
    }
}
