// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// The header above a body that is the stage beside the pairing panel from a
// body width of 800, or both in one scrolling column below it. The stage and
// the panel are one instance each, moved between the two layouts.
Item {
    id: workspace

    property ReceiverScreenModel model
    readonly property Item videoHost: stage.videoHost
    readonly property bool wide: body.width >= 800
    // The stage's toolbar in window coordinates while it is shown, else an
    // empty rectangle. The arguments are what can move it: the layout, the
    // sizes, the scroll position and the toolbar's own size and scale.
    readonly property rect toolbarRect: stage.live && visible
                                        ? toolbarInWindow(wide, width, height, narrowList.contentY,
                                                          stage.toolbarItem.width, stage.toolbarItem.scale)
                                        : Qt.rect(0, 0, 0, 0)

    function toolbarInWindow() {
        const toolbar = stage.toolbarItem;
        return toolbar.mapToItem(null, 0, 0, toolbar.width, toolbar.height);
    }

    signal copied

    Item {
        id: header

        objectName: "receiverHeader"
        readonly property bool narrow: width < 520

        x: 20
        y: 12
        width: parent.width - 40
        height: 56

        Row {
            id: headerStart

            spacing: 4
            anchors.verticalCenter: parent.verticalCenter

            IconButton {
                objectName: "homeButton"
                iconName: "home"
                tooltip: "Home"
                onClicked: KestrovaApp.router.go("/")
                anchors.verticalCenter: parent.verticalCenter
            }
            BrandMark {
                compact: true
                showName: !header.narrow
                anchors.verticalCenter: parent.verticalCenter
            }
            Item {
                width: 4
                height: 1
            }
            IconButton {
                objectName: "settingsButton"
                iconName: "settings"
                tooltip: "Settings"
                onClicked: KestrovaApp.router.push("/settings")
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Item {
            anchors.left: headerStart.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            height: parent.height

            StatusPill {
                objectName: "statusPill"
                phase: workspace.model.phase
                message: workspace.model.statusMessage
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Item {
        id: body

        objectName: "receiverBody"
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: workspace.wide ? 20 : 0

        // Wide: the stage takes what the 340-wide panel column leaves.
        Item {
            id: wideStageHost

            visible: workspace.wide
            width: parent.width - 20 - 340
            height: parent.height
        }
        ScrollView {
            id: wideColumn

            visible: workspace.wide
            x: parent.width - 340
            width: 340
            height: parent.height
            contentWidth: 340
            contentHeight: widePanelHost.height
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            Item {
                id: widePanelHost

                width: 340
                height: panel.implicitHeight
            }
        }

        // Narrow: one scrolling list, the stage 0.62 × width high.
        Flickable {
            id: narrowList

            visible: !workspace.wide
            anchors.fill: parent
            contentWidth: width
            contentHeight: narrowColumn.height + 20
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: narrowColumn

                width: narrowList.width
                spacing: 20

                Item {
                    id: narrowStageHost

                    width: parent.width
                    height: workspace.model.stageHeight(width)
                }
                Item {
                    id: narrowPanelHost

                    width: parent.width
                    height: panel.implicitHeight
                }
            }
        }

        VideoStage {
            id: stage

            objectName: "videoStage"
            parent: workspace.wide ? wideStageHost : narrowStageHost
            anchors.fill: parent
            model: workspace.model
        }
        PairingPanel {
            id: panel

            objectName: "pairingPanel"
            parent: workspace.wide ? widePanelHost : narrowPanelHost
            width: parent ? parent.width : 340
            model: workspace.model
            windowWidth: workspace.Window.width
            onCopied: workspace.copied()
        }
    }
}
