// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

// A small dark pill with a red dot and "LIVE".
Rectangle {
    implicitWidth: row.implicitWidth + 20
    implicitHeight: 28
    radius: height / 2
    color: Theme.withAlpha("black", 0.6)

    Row {
        id: row

        anchors.centerIn: parent
        spacing: 6

        Rectangle {
            width: 8
            height: 8
            radius: 4
            color: "#FF5F57"
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: "LIVE"
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Black
            font.letterSpacing: 1.2
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
