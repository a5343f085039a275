// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

// One help entry: an icon, a bold title and the explanation under it.
Row {
    id: item

    property string iconName
    property string title
    property string body

    spacing: 16

    Icon {
        name: item.iconName
        size: 26
        color: Theme.secondary
    }
    Column {
        width: item.width - 42
        spacing: 6
        Text {
            width: parent.width
            text: item.title
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 17
            font.bold: true
            wrapMode: Text.WordWrap
        }
        Text {
            width: parent.width
            text: item.body
            color: Theme.muted
            font.family: Theme.fontFamily
            font.pixelSize: 15
            lineHeight: 1.3
            wrapMode: Text.WordWrap
        }
    }
}
