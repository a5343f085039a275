// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// The camera's session: its own picture behind everything, the status on
// top, a failure banner when the session failed, the controls at the
// bottom, and the blackout overlay over all of it while the screen rests.
Item {
    id: workspace

    objectName: "cameraWorkspace"

    property SenderScreenModel model
    readonly property CameraBlackout blackout: model.blackout

    signal qualityRequested
    signal blackoutNotice

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    // The camera's own picture as it is sent: never mirrored, filling the
    // screen. Present (and fed) for the workspace's whole life, so the sink
    // hand-over happens once.
    VideoView {
        objectName: "localPreview"
        anchors.fill: parent
        visible: workspace.model.hasStream
        cover: true
        onSinkReady: sink => workspace.model.videoSink = sink
    }
    Column {
        objectName: "usbStreamingVisual"
        anchors.centerIn: parent
        visible: !workspace.model.hasStream && workspace.model.usbLink
        spacing: 12

        Icon {
            name: "videocam"
            size: 72
            color: Theme.primary
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            text: "Your camera is live"
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.weight: Font.Bold
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            text: "Your video is ready on the computer."
            color: Theme.withAlpha(Theme.onSurface, 0.7)
            font.family: Theme.fontFamily
            font.pixelSize: 15
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
    BusyIndicator {
        anchors.centerIn: parent
        running: visible
        visible: !workspace.model.hasStream && !workspace.model.usbLink
    }
    SubtleGrid {
        anchors.fill: parent
    }

    Column {
        x: 16
        y: 12
        width: parent.width - 32
        height: parent.height - 24

        Item {
            id: topRow

            width: parent.width
            height: 48

            IconButton {
                id: homeButton

                objectName: "homeButton"
                iconName: "home"
                tooltip: "Home"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                background: Rectangle {
                    radius: width / 2
                    color: Theme.withAlpha(Theme.surface, 0.85)
                }
                onClicked: KestrovaApp.router.go("/")
            }
            Item {
                anchors.left: homeButton.right
                anchors.leftMargin: 12
                anchors.right: settingsButton.left
                anchors.rightMargin: 12
                height: parent.height

                StatusPill {
                    objectName: "statusPill"
                    phase: workspace.model.phase
                    message: workspace.model.statusMessage
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            IconButton {
                id: settingsButton

                objectName: "settingsButton"
                iconName: "settings"
                tooltip: "Settings"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                background: Rectangle {
                    radius: width / 2
                    color: Theme.withAlpha(Theme.surface, 0.85)
                }
                onClicked: KestrovaApp.router.push("/settings")
            }
        }
        Item {
            width: parent.width
            height: parent.height - topRow.height - (banner.visible ? banner.height + 12 : 0) - controls.height - 12
        }
        Rectangle {
            id: banner

            objectName: "failureBanner"
            visible: workspace.model.failed
            width: parent.width
            height: visible ? bannerRow.implicitHeight + 24 : 0
            radius: 16
            color: Qt.rgba(0xD8 / 255, 0x3A / 255, 0x3A / 255, 0.9)

            Row {
                id: bannerRow

                x: 12
                width: parent.width - 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                Icon {
                    name: "wifi_off"
                    size: 22
                    color: "white"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    width: parent.width - 32 - bannerButton.width - 20
                    text: workspace.model.statusMessage
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.bold: true
                    wrapMode: Text.Wrap
                    anchors.verticalCenter: parent.verticalCenter
                }
                Button {
                    id: bannerButton

                    objectName: "bannerAction"
                    flat: true
                    anchors.verticalCenter: parent.verticalCenter
                    contentItem: Text {
                        text: workspace.model.bannerAction
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.Bold
                    }
                    // A desktop has no per-app permission page: the app's
                    // own settings are where a user looks.
                    onClicked: workspace.model.bannerAction === "Open Settings" ? KestrovaApp.router.push("/settings")
                                                                              : workspace.model.reset()
                }
            }
        }
        Item {
            width: 1
            height: 12
        }
        CameraControls {
            id: controls

            width: parent.width
            model: workspace.model
            onQualityRequested: workspace.qualityRequested()
            onBlackoutRequested: {
                if (workspace.blackout.toggle())
                    workspace.blackoutNotice();
            }
        }
    }

    BlackoutOverlay {
        anchors.fill: parent
        visible: workspace.blackout.active
        blackout: workspace.blackout
    }
}
