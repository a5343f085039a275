// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// A small translucent chip: an icon and a label, tappable.
AbstractButton {
    id: chip

    property string iconName
    property string label

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 34
    Accessible.name: label

    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(1, 1, 1, chip.down ? 0.16 : 0.08)
        border.color: Qt.rgba(1, 1, 1, 0.14)
    }
    contentItem: Item {
        Row {
            id: row

            anchors.centerIn: parent
            spacing: 6

            Icon {
                name: chip.iconName
                size: 18
                color: Theme.primary
            }
            Text {
                text: chip.label
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
