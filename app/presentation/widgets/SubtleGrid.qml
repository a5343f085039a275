// SPDX-License-Identifier: MIT
import QtQuick

// A faint thirds grid over a camera picture; it never takes the pointer.
Item {
    id: grid

    readonly property color lineColor: Qt.rgba(1, 1, 1, 0.08)
    readonly property real lineWidth: 0.6

    enabled: false

    Repeater {
        model: 2
        Rectangle {
            x: grid.width * (index + 1) / 3 - grid.lineWidth / 2
            width: grid.lineWidth
            height: grid.height
            color: grid.lineColor
        }
    }
    Repeater {
        model: 2
        Rectangle {
            y: grid.height * (index + 1) / 3 - grid.lineWidth / 2
            width: grid.width
            height: grid.lineWidth
            color: grid.lineColor
        }
    }
}
