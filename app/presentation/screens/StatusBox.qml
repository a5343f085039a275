// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

// A bordered, rounded box: a title, a status line, an optional description,
// then whatever the screen puts in it (buttons, notes).
Rectangle {
    id: box

    property string title
    property string status
    property string description
    default property alias content: extra.data

    width: parent ? parent.width : 400
    height: body.implicitHeight + 32
    radius: 16
    color: "transparent"
    border.color: Theme.withAlpha(Theme.onSurface, 0.16)

    Column {
        id: body

        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8

        Text {
            width: parent.width
            text: box.title
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "statusText"
            width: parent.width
            text: box.status
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            visible: box.description.length > 0
            text: box.description
            color: Theme.withAlpha(Theme.onSurface, 0.65)
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        Column {
            id: extra

            width: parent.width
            spacing: 8
        }
    }
}
