// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// A role (or method) on a card that is one tap target.
AbstractButton {
    id: card

    property string badge
    property string title
    property string description
    property string iconName
    property color accent: Theme.primary
    property bool compact: false

    readonly property real padding_: compact ? 20 : 28

    implicitHeight: content.implicitHeight + 2 * padding_
    hoverEnabled: true
    Accessible.name: title

    background: Rectangle {
        radius: Theme.cardRadius
        color: card.hovered ? Qt.lighter(Theme.card, 1.12) : Theme.card
        border.color: card.hovered ? Theme.withAlpha(card.accent, 0.35) : Theme.cardBorder
        border.width: 1
    }

    contentItem: Item {
        Column {
            id: content

            x: card.padding_
            y: card.padding_
            width: card.width - 2 * card.padding_
            spacing: 0

            Item {
                width: parent.width
                height: 52

                Rectangle {
                    width: 52
                    height: 52
                    radius: 16
                    color: Theme.withAlpha(card.accent, 0.14)
                    Icon {
                        anchors.centerIn: parent
                        name: card.iconName
                        size: 28
                        color: card.accent
                    }
                }
                Icon {
                    anchors.right: parent.right
                    anchors.top: parent.top
                    name: "north_east"
                    size: 22
                    color: Theme.muted
                }
            }
            Item {
                width: 1
                height: card.compact ? 18 : 26
            }
            Text {
                objectName: "badge"
                width: parent.width
                text: card.badge
                color: card.accent
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.Black
                font.letterSpacing: 1.6
                font.capitalization: Font.AllUppercase
                elide: Text.ElideRight
            }
            Item {
                width: 1
                height: 8
            }
            Text {
                objectName: "title"
                width: parent.width
                text: card.title
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: card.compact ? 22 : 26
                font.weight: Font.ExtraBold
                wrapMode: Text.WordWrap
            }
            Item {
                width: 1
                height: 8
            }
            Text {
                objectName: "description"
                width: parent.width
                text: card.description
                color: Theme.muted
                font.family: Theme.fontFamily
                font.pixelSize: 15
                lineHeight: 1.25
                wrapMode: Text.WordWrap
            }
        }
    }
}
