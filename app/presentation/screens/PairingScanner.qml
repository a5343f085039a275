// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// The way to a pairing link on a computer: a toolbar, then a column with the
// square where this computer's camera looks for the pairing code (or, with no
// camera, the way to type the link) and, under it, the last error of a link.
Item {
    id: scanner

    property SenderScreenModel model
    readonly property bool narrow: model.narrowToolbar(width)

    signal qualityRequested
    signal enterLinkRequested

    SubtleGrid {
        anchors.fill: parent
    }

    Item {
        id: toolbar

        objectName: "scannerToolbar"
        x: 16
        y: 12
        width: parent.width - 32
        height: 56

        Row {
            id: toolbarStart

            spacing: 4
            anchors.verticalCenter: parent.verticalCenter

            IconButton {
                objectName: "homeButton"
                iconName: "home"
                tooltip: "Home"
                onClicked: KestrovaApp.router.go("/")
            }
            BrandMark {
                compact: true
                showName: !scanner.narrow
                anchors.verticalCenter: parent.verticalCenter
            }
            IconButton {
                objectName: "settingsButton"
                iconName: "settings"
                tooltip: "Settings"
                onClicked: KestrovaApp.router.push("/settings")
            }
        }
        Row {
            spacing: 8
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter

            GlassChip {
                objectName: "qualityChip"
                iconName: "high_quality"
                label: scanner.model.qualityLabel
                anchors.verticalCenter: parent.verticalCenter
                onClicked: scanner.qualityRequested()
            }
            IconButton {
                objectName: "enterLinkIcon"
                visible: scanner.narrow
                iconName: "keyboard"
                tooltip: "Enter pairing link"
                onClicked: scanner.enterLinkRequested()
            }
            Button {
                objectName: "enterLinkButton"
                visible: !scanner.narrow
                flat: true
                icon.source: ""
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Row {
                    spacing: 6
                    Icon {
                        name: "keyboard"
                        size: 20
                        color: Theme.primary
                    }
                    Text {
                        text: "Enter link"
                        color: Theme.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                onClicked: scanner.enterLinkRequested()
            }
        }
    }

    Flickable {
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.height + 48
        clip: true

        Column {
            id: column

            width: Math.min(540, parent.width - 40)
            x: (parent.width - width) / 2
            y: 24
            spacing: 16

            Text {
                width: parent.width
                text: "Scan your computer"
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 28
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                width: parent.width
                text: "Point your phone at the pairing code shown on Kestrova Receiver."
                color: Theme.withAlpha(Theme.onSurface, 0.7)
                font.family: Theme.fontFamily
                font.pixelSize: 15
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            Rectangle {
                id: entrySquare

                objectName: "entrySquare"
                width: parent.width
                height: width
                radius: 24
                color: "black"
                border.color: Theme.withAlpha(Theme.primary, 0.6)
                border.width: 1
                clip: true

                // This computer's camera while it looks for the code. Mirrored,
                // as a viewfinder is: the code moves on screen the way the hand
                // moves it. The frames read for codes are not mirrored.
                VideoView {
                    id: viewfinder

                    objectName: "viewfinder"
                    anchors.fill: parent
                    anchors.margins: 1
                    visible: scanner.model.scanning
                    cover: true
                    transform: Scale {
                        origin.x: viewfinder.width / 2
                        xScale: -1
                    }
                    onSinkReady: sink => scanner.model.viewfinderSink = sink
                }

                Rectangle {
                    visible: scanner.model.scanning
                    anchors.fill: entryColumn
                    anchors.margins: -12
                    radius: 16
                    color: Theme.withAlpha("black", 0.72)
                }

                Column {
                    id: entryColumn

                    x: 24
                    // Centred with nothing to show; under the picture while scanning.
                    y: scanner.model.scanning ? parent.height - height - 28 : (parent.height - height) / 2
                    width: parent.width - 48
                    spacing: 16

                    Icon {
                        visible: !scanner.model.scanning
                        name: "qr_code_2"
                        size: 96
                        color: Theme.primary
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    Text {
                        objectName: "scanHint"
                        width: parent.width
                        text: scanner.model.scanHint
                        color: Theme.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                    FilledButton {
                        objectName: "enterPairingLink"
                        iconName: "link"
                        text: "Enter pairing link"
                        anchors.horizontalCenter: parent.horizontalCenter
                        onClicked: scanner.enterLinkRequested()
                    }
                }
            }
            Text {
                objectName: "scannerError"
                width: parent.width
                visible: scanner.model.error.length > 0
                text: scanner.model.error
                color: "#FF8A80"
                font.family: Theme.fontFamily
                font.pixelSize: 14
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            Row {
                spacing: 8
                anchors.horizontalCenter: parent.horizontalCenter

                Icon {
                    name: "wifi"
                    size: 18
                    color: Theme.withAlpha(Theme.onSurface, 0.6)
                }
                Text {
                    text: "Keep both devices on the same Wi-Fi"
                    color: Theme.withAlpha(Theme.onSurface, 0.6)
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
}
