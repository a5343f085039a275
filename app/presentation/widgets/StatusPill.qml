// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

// A link status as a rounded pill: a dot and the message in the phase's colour,
// one line, as wide as its content up to the room it is given.
Rectangle {
    id: pill

    property string phase: "idle"
    property string message
    readonly property color tone: Theme.statusColor(phase)

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 32
    width: parent ? Math.min(implicitWidth, parent.width) : implicitWidth
    radius: height / 2
    color: Theme.withAlpha(tone, 0.10)
    border.color: Theme.withAlpha(tone, 0.24)
    border.width: 1

    Row {
        id: row

        anchors.verticalCenter: parent.verticalCenter
        x: 12
        width: pill.width - 24
        spacing: 8

        Rectangle {
            width: 7
            height: 7
            radius: 3.5
            color: pill.tone
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "statusMessage"
            width: Math.min(implicitWidth, row.width - 15)
            text: pill.message
            color: pill.tone
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.bold: true
            elide: Text.ElideRight
            maximumLineCount: 1
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
