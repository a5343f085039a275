// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kestrova

// The large rounded area that shows the received picture. Live: the video
// display with one row of controls over its bottom edge; otherwise the
// waiting visual.
Rectangle {
    id: stage

    property ReceiverScreenModel model
    // Where the screen places its one video display view.
    readonly property Item videoHost: host
    readonly property bool live: model.live
    // The toolbar row as drawn (scaled), for floating messages to keep clear of.
    readonly property Item toolbarItem: toolbar

    radius: 24
    color: "#0B0E14"
    border.color: Theme.cardBorder
    border.width: 1
    clip: true
    // Its popup outlives neither the live picture nor the stage on screen.
    onLiveChanged: if (!live) adjustPanel.close()
    onVisibleChanged: if (!visible) adjustPanel.close()

    Item {
        id: host

        objectName: "videoHost"
        anchors.fill: parent
        anchors.margins: 1
        visible: stage.live
    }

    // The video is a plain rectangle: round it off to the stage's corners.
    RoundedCornerMask {
        anchors.fill: parent
        visible: stage.live
        radius: stage.radius
        outside: "black"
        borderColor: Theme.cardBorder
    }

    WaitingVisual {
        objectName: "waitingVisual"
        anchors.fill: parent
        visible: !stage.live
        model: stage.model
    }

    // The toolbar, scaled down as a whole when the stage is narrower.
    Item {
        id: toolbarArea

        visible: stage.live
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 14
        height: toolbar.height * toolbar.scale

        Row {
            id: toolbar

            objectName: "stageToolbar"
            spacing: 8
            scale: Math.min(1, toolbarArea.width / Math.max(1, implicitWidth))
            transformOrigin: Item.BottomLeft
            y: toolbarArea.height - height

            LiveBadge {
                anchors.verticalCenter: parent.verticalCenter
            }
            ToolButton {
                id: qualityChip

                objectName: "qualityChip"
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: "Change stream quality"
                ToolTip.visible: hovered
                ToolTip.text: "Change stream quality"
                ToolTip.delay: 500
                onClicked: qualityMenu.open()
                contentItem: Row {
                    spacing: 6
                    Icon {
                        name: "high_quality"
                        size: 18
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "qualityLabel"
                        text: stage.model.streamQualityLabel
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.Bold
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Icon {
                        name: "arrow_drop_down"
                        size: 18
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                background: Rectangle {
                    implicitHeight: 40
                    radius: 20
                    color: Theme.withAlpha("black", 0.55)
                    border.color: Theme.withAlpha("white", 0.12)
                }

                Menu {
                    id: qualityMenu

                    // The style's shadow is a shader effect; see ToggleSwitch.
                    Material.elevation: VideoDrawing.shaderEffects ? 8 : 0
                    y: -height - 6
                    Repeater {
                        model: stage.model.qualityEntries
                        MenuItem {
                            required property var modelData
                            objectName: "quality_" + modelData.id
                            text: modelData.label
                            onTriggered: stage.model.requestQuality(modelData.id)
                            contentItem: Row {
                                spacing: 10
                                Icon {
                                    name: "check"
                                    size: 18
                                    opacity: modelData.current ? 1 : 0
                                    color: Theme.primary
                                }
                                Text {
                                    text: modelData.label
                                    color: Theme.onSurface
                                    font.family: Theme.fontFamily
                                }
                            }
                        }
                    }
                }
            }
            StageButton {
                objectName: "rotateButton"
                iconName: "rotate_right"
                tooltip: "Rotate camera"
                onClicked: stage.model.rotatePreview()
            }
            StageButton {
                objectName: "mirrorButton"
                iconName: "flip"
                tooltip: stage.model.mirrorTooltip
                lit: stage.model.mirrorPreview
                onClicked: stage.model.toggleMirror()
            }
            StageButton {
                objectName: "framingButton"
                iconName: stage.model.cropMode === "free" ? "crop_free" : "aspect_ratio"
                tooltip: stage.model.framingTooltip
                lit: stage.model.cropMode !== "fit"
                onClicked: framingSheet.open()
            }
            StageButton {
                objectName: "cameraControlsButton"
                // Only a camera whose page offers its controls has any.
                visible: adjustPanel.model.available
                iconName: "tune"
                tooltip: "Camera controls"
                lit: adjustPanel.visible
                onClicked: adjustPanel.visible ? adjustPanel.close() : adjustPanel.open()
            }
            StageButton {
                objectName: "fullscreenButton"
                iconName: "fullscreen"
                tooltip: "Fullscreen"
                filled: true
                onClicked: stage.model.setCleanPreview(true)
            }
        }
    }

    // Over the video, its bottom edge just above the toolbar.
    CameraAdjustPanel {
        id: adjustPanel

        x: 14
        height: Math.min(implicitHeight, toolbarArea.y - 24)
        y: toolbarArea.y - height - 10
    }

    CropModeSheet {
        id: framingSheet

        model: stage.model
    }

    // Over a live stage whose picture stopped arriving: says so, over the
    // last picture, until frames come back.
    Rectangle {
        objectName: "stalledNotice"
        visible: stage.live && stage.model.stalledMessage !== ""
        anchors.centerIn: parent
        width: stalledText.implicitWidth + 28
        height: 36
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.6)

        Text {
            id: stalledText

            anchors.centerIn: parent
            text: stage.model.stalledMessage
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }

    // Statistics line (toggled with its own small button on the stage).
    StageStatistics {
        visible: stage.live
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 14
        model: stage.model
    }
}
