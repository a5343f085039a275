// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// One setting: its title and subtitle on the left, its control on the right.
// `control` is a switch or a drop-down, given by the screen.
Item {
    id: row

    property string title
    property string subtitle
    // Plain for a title that comes from outside (a camera's name).
    property int titleFormat: Text.AutoText
    default property alias control: controlHost.data

    width: parent ? parent.width : 400
    implicitHeight: Math.max(texts.implicitHeight, controlHost.childrenRect.height) + 24

    Column {
        id: texts

        anchors.left: parent.left
        anchors.right: controlHost.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Text {
            width: parent.width
            text: row.title
            textFormat: row.titleFormat
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            text: row.subtitle
            color: Theme.withAlpha(Theme.onSurface, 0.65)
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }
    Item {
        id: controlHost

        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
