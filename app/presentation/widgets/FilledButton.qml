// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// The theme's filled button: primary colour, corner radius 16.
Button {
    id: button

    // A Material icon before the text, when given.
    property string iconName

    leftPadding: 24
    rightPadding: 24
    topPadding: 14
    bottomPadding: 14

    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight

        Row {
            id: content

            anchors.centerIn: parent
            spacing: 8

            Icon {
                visible: button.iconName.length > 0
                name: button.iconName
                size: 20
                color: Theme.onPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: button.text
                color: Theme.onPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    background: Rectangle {
        implicitHeight: 48
        radius: Theme.buttonRadius
        color: button.down ? Qt.darker(Theme.primary, 1.15) : Theme.primary
    }
}
