// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova

// Picks a role. The recommended role's card comes first.
Page {
    id: home

    readonly property bool compact: width < 480
    readonly property bool showName: width >= 400
    readonly property bool receiverRecommended: KestrovaApp.receiverRecommended
    readonly property real margin: compact ? 20 : 40
    readonly property real columnWidth: Math.min(1040, width - 2 * margin)
    readonly property bool cardsSideBySide: columnWidth >= 720
    readonly property string recommendedBadge: "RECOMMENDED ON THIS DEVICE"

    objectName: "HomeScreen"
    background: Rectangle {
        color: Theme.pageBackground
        clip: true
        Glow {
            color: Theme.secondary
            x: parent.width - 330
            y: -190
        }
        Glow {
            color: Theme.primary
            x: -190
            y: parent.height - 330
        }
    }

    Flickable {
        id: flick

        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * home.margin
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column

            x: (flick.width - width) / 2
            y: home.margin
            width: home.columnWidth
            spacing: 0

            Item {
                width: parent.width
                height: 48

                BrandMark {
                    objectName: "brandMark"
                    compact: false
                    showName: home.showName
                    anchors.verticalCenter: parent.verticalCenter
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    IconButton {
                        objectName: "helpButton"
                        iconName: "help_outline"
                        tooltip: "Help"
                        onClicked: KestrovaApp.router.push("/help")
                    }
                    IconButton {
                        objectName: "settingsButton"
                        iconName: "settings"
                        tooltip: "Settings"
                        onClicked: KestrovaApp.router.push("/settings")
                    }
                }
            }
            Item {
                width: 1
                height: home.compact ? 32 : 64
            }
            Text {
                objectName: "headline"
                width: parent.width
                text: "Your best camera\nis already with you."
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: home.compact ? 34 : 60
                font.weight: Font.Black
                font.letterSpacing: home.compact ? -0.8 : -1.8
                lineHeight: 1.04
                wrapMode: Text.WordWrap
            }
            Item {
                width: 1
                height: home.compact ? 14 : 20
            }
            Text {
                width: Math.min(760, parent.width)
                text: "Turn your phone into a crisp, low-latency camera for OBS, calls, and recordings — over Wi-Fi or USB."
                color: Theme.muted
                font.family: Theme.fontFamily
                font.pixelSize: home.compact ? 16 : 19
                lineHeight: 1.3
                wrapMode: Text.WordWrap
            }
            Item {
                width: 1
                height: home.compact ? 28 : 44
            }
            GridLayout {
                id: cards

                objectName: "roleCards"
                width: parent.width
                columns: home.cardsSideBySide ? 2 : 1
                columnSpacing: home.compact ? 14 : 20
                rowSpacing: home.compact ? 14 : 20

                RoleCard {
                    id: cameraCard

                    objectName: "cameraCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Layout.row: home.receiverRecommended ? (home.cardsSideBySide ? 0 : 1) : 0
                    Layout.column: home.receiverRecommended && home.cardsSideBySide ? 1 : 0
                    compact: home.compact
                    badge: home.receiverRecommended ? "PHONE" : home.recommendedBadge
                    title: "Use as camera"
                    description: "Scan your computer and start streaming in seconds."
                    iconName: "smartphone"
                    accent: Theme.primary
                    onClicked: KestrovaApp.router.push("/camera")
                }
                RoleCard {
                    id: receiverCard

                    objectName: "receiverCard"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Layout.row: home.receiverRecommended ? 0 : (home.cardsSideBySide ? 0 : 1)
                    Layout.column: !home.receiverRecommended && home.cardsSideBySide ? 1 : 0
                    compact: home.compact
                    badge: home.receiverRecommended ? home.recommendedBadge : "COMPUTER"
                    title: "Receive video"
                    description: "Create a private pairing code and open an OBS-ready preview."
                    iconName: "desktop_windows"
                    accent: Theme.secondary
                    onClicked: KestrovaApp.router.push("/receiver")
                }
            }
            Item {
                width: 1
                height: home.compact ? 24 : 36
            }
            Flow {
                objectName: "trustPoints"
                width: parent.width
                spacing: home.compact ? 16 : 28

                Repeater {
                    model: [["lock", "Local and private"], ["high_quality", "Up to 1080p"], ["bolt", "Low-latency video"], ["cloud_off", "No account or cloud"]]
                    TrustPoint {
                        required property var modelData
                        iconName: modelData[0]
                        label: modelData[1]
                        maximumWidth: column.width
                    }
                }
            }
        }
    }
}
