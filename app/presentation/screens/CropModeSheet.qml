// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// "Camera framing": a modal bottom sheet with fit, fill and free crop. The
// row of the mode current when the sheet opened carries a check mark; a
// chosen row closes the sheet once the controller has taken the mode.
Drawer {
    id: sheet

    objectName: "framingSheet"

    property ReceiverScreenModel model
    property string openedWith: "fit"

    readonly property var rows: [
        ["fit", "Fit", "Show the complete camera image", "aspect_ratio"],
        ["fill", "Fill", "Use the full preview area and reposition the image", "aspect_ratio"],
        ["free", "Free crop", "Choose exactly which part of the image is sent to other apps", "crop_free"]
    ]

    edge: Qt.BottomEdge
    modal: true
    parent: Overlay.overlay
    width: parent ? Math.min(parent.width, 560) : 560
    x: parent ? (parent.width - width) / 2 : 0
    onAboutToShow: openedWith = sheet.model.cropMode

    Connections {
        target: sheet.model
        function onCropModeApplied() {
            if (sheet.opened)
                sheet.close();
        }
    }

    background: Rectangle {
        color: Theme.surface
        radius: 24
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: Column {
        topPadding: 12
        bottomPadding: 16

        Rectangle {
            width: 36
            height: 4
            radius: 2
            color: Theme.withAlpha("white", 0.24)
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            leftPadding: 24
            topPadding: 16
            bottomPadding: 8
            text: "Camera framing"
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: Font.Black
        }
        Repeater {
            model: sheet.rows
            ItemDelegate {
                required property var modelData
                objectName: "framing_" + modelData[0]
                width: sheet.width
                onClicked: sheet.model.setCropMode(modelData[0])
                contentItem: Row {
                    spacing: 16
                    leftPadding: 8
                    Icon {
                        name: modelData[3]
                        size: 24
                        color: Theme.primary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Column {
                        width: sheet.width - 120
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            text: modelData[1]
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                            font.weight: Font.Bold
                        }
                        Text {
                            width: parent.width
                            text: modelData[2]
                            color: Theme.muted
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                    }
                    Icon {
                        objectName: "framingCheck"
                        name: "check"
                        size: 22
                        color: Theme.primary
                        visible: sheet.openedWith === modelData[0]
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }
}
