// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// "Camera Capture Quality": the profiles this camera may use, the current
// one tinted and checked. A tap chooses and closes.
Drawer {
    id: sheet

    objectName: "qualitySheet"

    property SenderScreenModel model

    edge: Qt.BottomEdge
    modal: true
    parent: Overlay.overlay
    width: parent ? Math.min(parent.width, 560) : 560
    x: parent ? (parent.width - width) / 2 : 0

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
            x: 20
            topPadding: 12
            bottomPadding: 8
            text: "Camera Capture Quality"
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Bold
        }
        Repeater {
            model: sheet.model ? sheet.model.qualityEntries : []

            delegate: ItemDelegate {
                id: row

                required property var modelData

                objectName: "qualityRow_" + modelData.id
                width: sheet.width
                height: 64
                background: Rectangle {
                    color: row.modelData.current ? Theme.withAlpha(Theme.primary, 0.12) : "transparent"
                }
                contentItem: Item {
                    Icon {
                        id: rowIcon

                        x: 8
                        name: "high_quality"
                        color: row.modelData.current ? Theme.primary : Theme.onSurface
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Column {
                        anchors.left: rowIcon.right
                        anchors.leftMargin: 16
                        anchors.right: check.left
                        anchors.verticalCenter: parent.verticalCenter

                        Text {
                            text: row.modelData.label
                            color: row.modelData.current ? Theme.primary : Theme.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                            font.bold: true
                        }
                        Text {
                            width: parent.width
                            text: row.modelData.description
                            color: Theme.withAlpha(Theme.onSurface, 0.65)
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            elide: Text.ElideRight
                        }
                    }
                    Icon {
                        id: check

                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.modelData.current
                        name: "check"
                        color: Theme.primary
                    }
                }
                onClicked: {
                    sheet.close();
                    sheet.model.setQuality(row.modelData.id);
                }
            }
        }
    }
}
