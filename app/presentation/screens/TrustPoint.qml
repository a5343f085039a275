// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

// An icon and a short promise, on one line.
Row {
    id: point

    property string iconName
    property string label
    property real maximumWidth: 10000

    spacing: 8
    width: Math.min(implicitWidth, maximumWidth)

    Icon {
        name: point.iconName
        size: 20
        color: Theme.muted
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        width: Math.min(implicitWidth, point.maximumWidth - 28)
        text: point.label
        color: Theme.muted
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.weight: Font.Medium
        elide: Text.ElideRight
        maximumLineCount: 1
        anchors.verticalCenter: parent.verticalCenter
    }
}
