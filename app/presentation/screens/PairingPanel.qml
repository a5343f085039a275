// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kestrova

// The pairing card: what to do on the phone, the QR code of the pairing link
// (Wi-Fi) or the cabled phone (USB), the pickers, the virtual camera switch,
// the link row and the token note. Over Wi-Fi it offers two codes: first the
// camera page's address for any phone's browser, with the certificate
// fingerprint that browser will show, and the app's link. The token itself is never
// shown as text: it travels only inside the QR code and the copied link.
Rectangle {
    id: panel

    property ReceiverScreenModel model
    // The window's width: the tile and paddings follow it, not the panel's.
    property real windowWidth: 1280
    readonly property bool narrow: windowWidth < 400
    readonly property bool usb: model.usb

    signal copied

    implicitHeight: column.implicitHeight + 2 * column.y
    radius: Theme.cardRadius
    color: Theme.card
    border.color: Theme.cardBorder
    border.width: 1

    component Caption: Text {
        color: Theme.muted
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: 1.2
    }

    Column {
        id: column

        x: 22
        y: 22
        width: panel.width - 44
        spacing: 14

        Text {
            text: "PAIR YOUR PHONE"
            color: Theme.primary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Black
            font.letterSpacing: 1.6
        }
        Text {
            objectName: "panelTitle"
            width: parent.width
            text: panel.model.panelTitle
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.Black
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "panelExplanation"
            width: parent.width
            text: panel.model.panelExplanation
            color: Theme.muted
            font.family: Theme.fontFamily
            font.pixelSize: 14
            lineHeight: 1.25
            wrapMode: Text.Wrap
        }

        // Which code: the phone browser's or the app's.
        Row {
            id: codeChoice

            objectName: "codeChoice"
            visible: panel.model.hasBrowserCode
            width: parent.width
            spacing: 6

            Repeater {
                model: [
                    { browser: true, label: "Phone browser", icon: "language" },
                    { browser: false, label: "Kestrova app", icon: "smartphone" }
                ]
                delegate: Rectangle {
                    required property var modelData
                    readonly property bool chosen: panel.model.browserCodeShown === modelData.browser

                    objectName: modelData.browser ? "browserCodeChoice" : "appCodeChoice"
                    width: (codeChoice.width - codeChoice.spacing) / 2
                    height: 40
                    radius: 12
                    color: chosen ? Theme.withAlpha(Theme.primary, 0.16) : Theme.withAlpha("white", 0.04)
                    border.color: chosen ? Theme.withAlpha(Theme.primary, 0.6) : Theme.cardBorder

                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        Icon {
                            name: modelData.icon
                            size: 18
                            color: chosen ? Theme.primary : Theme.muted
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: modelData.label
                            color: chosen ? "white" : Theme.muted
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.Bold
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    TapHandler {
                        onTapped: panel.model.showBrowserCode(modelData.browser)
                    }
                }
            }
        }

        // The tile.
        Item {
            width: parent.width
            height: tile.height + 8

            Rectangle {
                id: tile

                objectName: "pairingTile"
                readonly property real padding: panel.narrow ? 10 : 14

                anchors.horizontalCenter: parent.horizontalCenter
                y: 4
                width: panel.model.qrTileSide(panel.windowWidth, panel.usb)
                height: width
                radius: 20
                color: panel.usb ? Theme.withAlpha(Theme.secondary, 0.08) : "white"
                clip: true

                BusyIndicator {
                    objectName: "pairingSpinner"
                    visible: !panel.model.hasPairing
                    running: visible
                    anchors.centerIn: parent
                    Material.accent: "black"
                }
                QrCodeItem {
                    objectName: "pairingQrCode"
                    visible: panel.model.hasPairing && !panel.usb
                    // The quiet margin sits inside the tile's padding.
                    anchors.fill: parent
                    anchors.margins: tile.padding
                    quietMargin: 10
                    text: visible ? panel.model.qrCodeText : ""
                }
                Column {
                    visible: panel.model.hasPairing && panel.usb
                    anchors.centerIn: parent
                    width: parent.width - 2 * tile.padding
                    spacing: 10

                    Icon {
                        name: "usb"
                        size: 48
                        color: Theme.secondary
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    Text {
                        objectName: "usbTileLabel"
                        width: parent.width
                        text: panel.model.usbTileLabel
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.Bold
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
        }

        // Remembered cameras come back without the code, which stays for new ones.
        Row {
            objectName: "rememberedWaitingRow"
            visible: panel.model.rememberedWaiting.length > 0
            x: (parent.width - width) / 2
            spacing: 8

            Icon {
                name: "history"
                size: 18
                color: Theme.primary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "rememberedWaiting"
                width: Math.min(implicitWidth, column.width - 26)
                text: panel.model.rememberedWaiting
                textFormat: Text.PlainText
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        // What a careful user compares with the certificate the phone shows.
        Column {
            objectName: "certificateFingerprint"
            visible: panel.model.browserCodeShown
            width: parent.width
            spacing: 4

            Caption {
                text: "CERTIFICATE FINGERPRINT (SHA-256)"
            }
            Text {
                width: parent.width
                text: panel.model.certificateFingerprint
                color: "white"
                font.family: "monospace"
                font.pixelSize: 11
                wrapMode: Text.WrapAnywhere
            }
        }

        // Phones, when more than one is plugged in.
        Column {
            objectName: "usbPicker"
            visible: panel.model.showUsbPicker
            width: parent.width
            spacing: 6

            Caption {
                text: "SELECT USB DEVICE"
            }
            Choice {
                id: usbBox

                width: parent.width
                model: panel.model.usbDeviceLabels
                currentIndex: panel.model.usbDeviceIndex
                // The box shows the controller's choice, also after the user's.
                onActivated: index => {
                    panel.model.selectUsbDevice(index);
                    currentIndex = Qt.binding(() => panel.model.usbDeviceIndex);
                }
                delegate: ItemDelegate {
                    required property string modelData
                    required property int index
                    width: usbBox.width
                    contentItem: Row {
                        spacing: 10
                        Icon {
                            name: "smartphone"
                            size: 20
                        }
                        Text {
                            width: usbBox.width - 70
                            text: modelData
                            color: Theme.onSurface
                            font.family: Theme.fontFamily
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }

        // Interfaces, when the computer has more than one.
        Column {
            objectName: "networkPicker"
            visible: panel.model.showNetworkPicker
            width: parent.width
            spacing: 6

            Caption {
                text: "SELECT NETWORK"
            }
            Row {
                width: parent.width
                spacing: 6

                Choice {
                    id: networkBox

                    objectName: "networkBox"
                    width: parent.width - refresh.width - 6
                    model: panel.model.networkDeviceItems
                    textRole: "text"
                    currentIndex: panel.model.networkDeviceIndex
                    onActivated: index => {
                        panel.model.selectNetworkDevice(index);
                        currentIndex = Qt.binding(() => panel.model.networkDeviceIndex);
                    }
                    delegate: ItemDelegate {
                        required property var modelData
                        width: networkBox.width
                        contentItem: Row {
                            spacing: 10
                            Icon {
                                name: modelData.wireless ? "wifi" : "settings_ethernet"
                                size: 20
                            }
                            Text {
                                width: networkBox.width - 70
                                text: modelData.text
                                color: Theme.onSurface
                                font.family: Theme.fontFamily
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
                IconButton {
                    id: refresh

                    objectName: "refreshNetworks"
                    iconName: "refresh"
                    tooltip: "Refresh networks"
                    onClicked: panel.model.refreshNetworkDevices()
                    anchors.verticalCenter: networkBox.verticalCenter
                }
            }
        }

        Button {
            objectName: "retryUsbButton"
            visible: panel.model.showRetryUsb
            enabled: panel.model.retryUsbEnabled
            width: parent.width
            flat: true
            icon.name: ""
            text: "Retry USB connection"
            onClicked: panel.model.retryUsbConnection()
            // Centred in the button's height, as the other buttons' labels are.
            contentItem: Item {
                implicitHeight: retryRow.implicitHeight

                Row {
                    id: retryRow

                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Icon {
                        name: "refresh"
                        size: 18
                        color: Theme.primary
                        opacity: retryRow.enabled ? 1 : 0.4
                    }
                    Text {
                        text: "Retry USB connection"
                        color: Theme.primary
                        opacity: retryRow.enabled ? 1 : 0.4
                        font.family: Theme.fontFamily
                        font.weight: Font.Bold
                    }
                }
            }
            background: Rectangle {
                implicitHeight: 44
                radius: Theme.buttonRadius
                color: "transparent"
                border.color: Theme.withAlpha(Theme.primary, 0.5)
            }
        }

        // Virtual camera.
        Rectangle {
            objectName: "virtualCameraRow"
            readonly property bool on: panel.model.virtualCameraEnabled
            readonly property color tone: on ? Theme.primary : Theme.muted

            width: parent.width
            height: 64
            radius: 16
            color: Theme.withAlpha("white", 0.03)
            border.color: on ? Theme.withAlpha(Theme.primary, 0.5) : Theme.cardBorder

            Icon {
                id: cameraIcon

                x: 14
                name: "videocam"
                size: 22
                color: parent.tone
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                anchors.left: cameraIcon.right
                anchors.leftMargin: 12
                anchors.right: cameraSwitch.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    text: "Virtual Camera"
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "virtualCameraCaption"
                    width: parent.width
                    text: panel.model.virtualCameraCaption
                    color: parent.parent.tone
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
            }
            ToggleSwitch {
                id: cameraSwitch

                objectName: "virtualCameraSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: parent.on
                onToggled: panel.model.setVirtualCameraEnabled(checked)
            }
        }

        // The link row.
        Rectangle {
            objectName: "pairingLinkRow"
            // Over the cable: the page's address, to type on a phone that
            // did not open it by itself.
            visible: panel.model.hasPairing && (!panel.usb || panel.model.pairingAddress.startsWith("http"))
            width: parent.width
            height: Math.max(48, pairingAddressText.implicitHeight + 20)
            radius: 14
            color: Theme.withAlpha("white", 0.04)

            Icon {
                id: linkIcon

                x: 12
                name: panel.usb ? "usb" : "lan"
                size: 20
                color: Theme.muted
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: pairingAddressText

                objectName: "pairingAddress"
                anchors.left: linkIcon.right
                anchors.leftMargin: 10
                anchors.right: copyButton.left
                anchors.verticalCenter: parent.verticalCenter
                text: panel.model.pairingAddress
                color: "white"
                font.family: "monospace"
                font.pixelSize: 14
                elide: panel.usb ? Text.ElideNone : Text.ElideRight
                wrapMode: panel.usb ? Text.WrapAnywhere : Text.NoWrap
                textFormat: Text.PlainText
            }
            IconButton {
                id: copyButton

                objectName: "copyPairingLink"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                iconName: "content_copy"
                tooltip: panel.model.browserCodeShown || panel.usb ? "Copy browser address" : "Copy pairing link"
                onClicked: {
                    if (panel.model.copyPairingLink())
                        panel.copied();
                }
            }
        }

        Row {
            spacing: 8

            Icon {
                name: "shield"
                size: 16
                color: Theme.muted
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "tokenNote"
                text: panel.model.tokenNote
                color: Theme.muted
                font.family: Theme.fontFamily
                font.pixelSize: 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
