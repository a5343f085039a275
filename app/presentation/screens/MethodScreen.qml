// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova

// A connection-method screen: a title, a subtitle and two method cards.
// Each card is a list [icon, badge, title, description, route to open].
Page {
    id: screen

    property string heading
    property string subtitle
    property var first: []
    property var second: []

    readonly property bool compact: width < 720
    readonly property real margin: compact ? 20 : 48
    readonly property real columnWidth: Math.min(960, width - 2 * margin)

    background: Rectangle {
        color: Theme.pageBackground
    }

    Flickable {
        id: flick

        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * screen.margin
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column

            x: (flick.width - width) / 2
            y: screen.margin
            width: screen.columnWidth

            Item {
                width: parent.width
                height: 48

                Row {
                    spacing: 8
                    anchors.verticalCenter: parent.verticalCenter
                    IconButton {
                        objectName: "homeButton"
                        iconName: "home"
                        tooltip: "Home"
                        onClicked: KestrovaApp.router.go("/")
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    BrandMark {
                        compact: false
                        showName: true
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                IconButton {
                    objectName: "settingsButton"
                    iconName: "settings"
                    tooltip: "Settings"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: KestrovaApp.router.push("/settings")
                }
            }
            Item {
                width: 1
                height: screen.compact ? 32 : 56
            }
            Text {
                objectName: "title"
                width: parent.width
                text: screen.heading
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: screen.compact ? 32 : 48
                font.weight: Font.Black
                font.letterSpacing: screen.compact ? -0.6 : -1.2
                wrapMode: Text.WordWrap
            }
            Item {
                width: 1
                height: 14
            }
            Text {
                objectName: "subtitle"
                width: Math.min(580, parent.width)
                text: screen.subtitle
                color: Theme.muted
                font.family: Theme.fontFamily
                font.pixelSize: screen.compact ? 16 : 18
                lineHeight: 1.3
                wrapMode: Text.WordWrap
            }
            Item {
                width: 1
                height: screen.compact ? 28 : 44
            }
            GridLayout {
                objectName: "methodCards"
                width: parent.width
                columns: screen.compact ? 1 : 2
                columnSpacing: 20
                rowSpacing: screen.compact ? 14 : 20

                Repeater {
                    model: [screen.first, screen.second]
                    RoleCard {
                        required property var modelData
                        required property int index
                        objectName: index === 0 ? "firstCard" : "secondCard"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        compact: screen.compact
                        iconName: modelData[0]
                        badge: modelData[1]
                        title: modelData[2]
                        description: modelData[3]
                        accent: Theme.primary
                        onClicked: KestrovaApp.router.push(modelData[4])
                    }
                }
            }
        }
    }
}
