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

    // A press released where it began, no further than a drag starts: the
    // display sets the camera's point there (the rectangle stays as it was).
    signal clicked(point at)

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
        property point start

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.SizeAllCursor
        preventStealing: true
        onPressed: mouse => {
            start = Qt.point(mouse.x, mouse.y);
            drag.start(start, Qt.size(width, height));
        }
        onPositionChanged: mouse => {
            if (pressed)
                drag.moveTo(Qt.point(mouse.x, mouse.y), Qt.size(width, height));
        }
        onReleased: mouse => {
            drag.end();
            const reach = Qt.styleHints.startDragDistance;
            if (Math.abs(mouse.x - start.x) <= reach && Math.abs(mouse.y - start.y) <= reach)
                overlay.clicked(Qt.point(mouse.x, mouse.y));
        }
        onCanceled: drag.end()
        onDoubleClicked: drag.reset()
    }
}
