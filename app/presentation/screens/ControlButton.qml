// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// One camera control: its icon (the primary colour while active) above its
// one-line label; a tap anywhere on it acts.
AbstractButton {
    id: button

    property string iconName
    property string label
    property bool active: false

    implicitHeight: 64
    Accessible.name: label

    background: Rectangle {
        radius: 16
        color: button.down ? Qt.rgba(1, 1, 1, 0.10) : "transparent"
    }
    contentItem: Column {
        spacing: 4
        topPadding: 6

        Icon {
            name: button.iconName
            size: 26
            color: button.active ? Theme.primary : "white"
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            width: button.width - 8
            text: button.label
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
