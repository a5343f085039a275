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

    // From the message's own width, so the pill's size never depends on itself.
    implicitWidth: 12 + 7 + 8 + messageText.implicitWidth + 12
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
        spacing: 8

        Rectangle {
            width: 7
            height: 7
            radius: 3.5
            color: pill.tone
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: messageText

            objectName: "statusMessage"
            width: Math.max(0, Math.min(implicitWidth, pill.width - 39))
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
