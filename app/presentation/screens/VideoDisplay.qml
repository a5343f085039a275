// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

// The received picture, turned by quarter turns, then mirrored left to right
// on the screen, then framed: fitted whole ("fit"), or covering the area at
// the stored pan position ("fill", "free", with the free-crop overlay on top
// in "free"). One instance per receiver screen: it is moved between the stage
// and clean preview, never recreated, so the video keeps flowing.
Item {
    id: display

    objectName: "videoDisplay"

    property ReceiverScreenModel model
    readonly property string cropMode: model.cropMode
    readonly property bool framed: cropMode === "fill" || cropMode === "free"
    readonly property int quarterTurns: model.quarterTurns
    readonly property bool oddTurns: quarterTurns % 2 === 1
    readonly property bool mirrored: model.mirrorPreview
    readonly property rect placement: framed ? model.coverRect(Qt.size(width, height), model.cropPosition,
                                                               model.pictureAspectRatio) : Qt.rect(0, 0, width, height)

    clip: true

    Item {
        id: picture

        objectName: "videoPicture"
        x: display.placement.x
        y: display.placement.y
        width: display.placement.width
        height: display.placement.height
        // Applied after the turn below, so the flip is always left to right.
        transform: Scale {
            origin.x: picture.width / 2
            xScale: display.mirrored ? -1 : 1
        }

        Item {
            id: turned

            anchors.centerIn: parent
            width: display.oddTurns ? parent.height : parent.width
            height: display.oddTurns ? parent.width : parent.height
            rotation: display.quarterTurns * 90

            VideoView {
                objectName: "kestrova-webrtc-video-view"
                anchors.fill: parent
                // Without a received stream: an empty view of no size.
                visible: display.model.hasStream
                onSinkReady: sink => display.model.videoSink = sink
            }
        }
    }

    // Fill framing: the picture follows the pointer; a double-click
    // re-centres it. Free framing keeps the pointer for the overlay.
    MouseArea {
        id: panArea

        property point last

        objectName: "panArea"
        anchors.fill: parent
        enabled: display.framed
        hoverEnabled: enabled
        cursorShape: enabled ? Qt.SizeAllCursor : Qt.ArrowCursor
        onPressed: mouse => last = Qt.point(mouse.x, mouse.y)
        onPositionChanged: mouse => {
            if (!pressed || display.cropMode !== "fill")
                return;
            display.model.pan(Qt.size(width, height), Qt.point(mouse.x - last.x, mouse.y - last.y));
            last = Qt.point(mouse.x, mouse.y);
        }
        onReleased: {
            if (display.cropMode === "fill")
                display.model.endPan();
        }
        onDoubleClicked: {
            if (display.cropMode === "fill")
                display.model.resetPan();
        }
    }

    Loader {
        objectName: "freeCropLoader"
        anchors.fill: parent
        active: display.cropMode === "free"
        sourceComponent: FreeCropOverlay {
            model: display.model
        }
    }
}
