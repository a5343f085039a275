// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

// The free-crop rectangle over the whole display: drawn by FreeCropPainter,
// dragged and resized through FreeCropDrag, which holds the drag's state.
Item {
    id: overlay

    objectName: "freeCropOverlay"

    property ReceiverScreenModel model
    readonly property rect pixelRect: drag.pixelRect(model.freeCropRect, Qt.size(width, height))

    FreeCropDrag {
        id: drag

        model: overlay.model
    }
    // Leaving free framing mid-drag destroys the drag with the overlay;
    // nothing is saved.

    FreeCropPainter {
        anchors.fill: parent
        cropRect: overlay.pixelRect
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.SizeAllCursor
        preventStealing: true
        onPressed: mouse => drag.start(Qt.point(mouse.x, mouse.y), Qt.size(width, height))
        onPositionChanged: mouse => {
            if (pressed)
                drag.moveTo(Qt.point(mouse.x, mouse.y), Qt.size(width, height));
        }
        onReleased: drag.end()
        onCanceled: drag.end()
        onDoubleClicked: drag.reset()
    }
}
