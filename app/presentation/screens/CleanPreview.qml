// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

// The video alone on a black window. The pointer is hidden; a double-click
// leaves, unless the display takes the double-click itself (fill re-centres,
// free resets the crop): there Escape is the way out.
Rectangle {
    id: preview

    objectName: "cleanPreview"

    property string cropMode
    readonly property Item contentArea: area

    signal leave

    color: "black"

    MouseArea {
        objectName: "cleanPreviewArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.BlankCursor
        onDoubleClicked: preview.leave()
    }
    Item {
        id: area

        anchors.fill: parent
    }
}
