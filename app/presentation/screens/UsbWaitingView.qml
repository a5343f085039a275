// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// "Ready for USB": how a phone becomes a camera over the cable. The phone's
// browser is the camera there, so this computer cannot send over USB itself.
Item {
    objectName: "usbWaiting"

    SubtleGrid {
        anchors.fill: parent
    }
    Column {
        anchors.centerIn: parent
        width: Math.min(520, parent.width - 40)
        spacing: 16

        Icon {
            name: "usb"
            size: 72
            color: Theme.primary
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            width: parent.width
            text: "Ready for USB"
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 28
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            width: parent.width
            text: "Over USB, an Android phone is the camera: plug it into the receiver with USB debugging on and choose Use USB there; the phone's browser opens the camera page by itself. From this computer, send over Wi-Fi."
            color: Theme.withAlpha(Theme.onSurface, 0.7)
            font.family: Theme.fontFamily
            font.pixelSize: 15
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        RaisedButton {
            objectName: "chooseAnotherConnection"
            text: "Choose another connection"
            icon.name: "arrow_back"
            contentItem: Row {
                spacing: 8
                Icon {
                    name: "arrow_back"
                    size: 18
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "Choose another connection"
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            anchors.horizontalCenter: parent.horizontalCenter
            onClicked: KestrovaApp.router.go("/camera")
        }
    }
}
