// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kestrova

// What the stage shows while the link is not live: the fallback picture under
// a veil with the status message, or a centred column with a spinner or the
// broadcast icon, the message, the error code and, for a lost USB phone,
// "Reconnect phone".
Item {
    id: waiting

    property ReceiverScreenModel model
    readonly property bool hasFallback: model.hasFallbackImage

    Item {
        objectName: "fallbackVeil"
        anchors.fill: parent
        visible: waiting.hasFallback

        // Centred at its own size, shrunk to fit, never enlarged.
        Image {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            height: Math.min(implicitHeight, parent.height)
            source: waiting.model.fallbackImage
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }
        Rectangle {
            anchors.fill: parent
            color: Theme.withAlpha("black", 0.28)
        }
        Text {
            anchors.centerIn: parent
            width: parent.width - 48
            text: waiting.model.statusMessage
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }

    Column {
        objectName: "waitingColumn"
        visible: !waiting.hasFallback
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 14

        Rectangle {
            width: 72
            height: 72
            radius: 36
            color: Theme.withAlpha(Theme.secondary, 0.12)
            anchors.horizontalCenter: parent.horizontalCenter

            BusyIndicator {
                objectName: "waitingSpinner"
                visible: waiting.model.busy
                running: visible
                anchors.centerIn: parent
                width: 44
                height: 44
                Material.accent: Theme.secondary
            }
            Icon {
                objectName: "broadcastIcon"
                visible: !waiting.model.busy
                anchors.centerIn: parent
                name: "wifi_tethering"
                size: 34
                color: Theme.secondary
            }
        }
        Text {
            objectName: "waitingMessage"
            width: parent.width
            text: waiting.model.statusMessage
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Text {
            objectName: "waitingError"
            visible: waiting.model.statusError.length > 0
            width: parent.width
            text: waiting.model.statusError
            color: Theme.muted
            font.family: Theme.fontFamily
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "reconnectPhone"
            visible: waiting.model.showReconnectPhone
            flat: true
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Reconnect phone"
            icon.name: "view-refresh"
            onClicked: waiting.model.retryUsbConnection()
            background: Rectangle {
                implicitHeight: 44
                radius: Theme.buttonRadius
                color: "transparent"
                border.color: Theme.withAlpha(Theme.primary, 0.5)
            }
        }
    }
}
