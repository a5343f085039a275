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
    readonly property bool pointTaps: cameraControls.pointAvailable
    readonly property rect placement: framed ? model.coverRect(Qt.size(width, height), model.cropPosition,
                                                               model.pictureAspectRatio) : Qt.rect(0, 0, width, height)

    // A click at `at` (the display's own pixels) that moved no further than a drag starts.
    function tapAt(at) {
        if (!display.pointTaps)
            return;
        const point = display.model.cameraPointAt(at, Qt.size(display.width, display.height));
        if (point === undefined)
            return;
        cameraControls.setPoint(point.x, point.y);
        focusMarker.show(at);
    }

    function isClick(from, to) {
        const reach = Qt.styleHints.startDragDistance;
        return Math.abs(to.x - from.x) <= reach && Math.abs(to.y - from.y) <= reach;
    }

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
        property point start

        objectName: "panArea"
        anchors.fill: parent
        // Fit framing: here only for a camera's point.
        enabled: display.framed || display.pointTaps
        hoverEnabled: display.framed
        cursorShape: display.framed ? Qt.SizeAllCursor : Qt.ArrowCursor
        onPressed: mouse => {
            last = Qt.point(mouse.x, mouse.y);
            start = last;
        }
        onPositionChanged: mouse => {
            if (!pressed || display.cropMode !== "fill")
                return;
            display.model.pan(Qt.size(width, height), Qt.point(mouse.x - last.x, mouse.y - last.y));
            last = Qt.point(mouse.x, mouse.y);
        }
        onReleased: mouse => {
            if (display.cropMode === "fill")
                display.model.endPan();
            if (display.isClick(start, Qt.point(mouse.x, mouse.y)))
                display.tapAt(Qt.point(mouse.x, mouse.y));
        }
        // A double-click outside fill is the clean preview's (it leaves).
        propagateComposedEvents: true
        onDoubleClicked: mouse => {
            if (display.cropMode === "fill")
                display.model.resetPan();
            else
                mouse.accepted = false;
        }
    }

    Loader {
        objectName: "freeCropLoader"
        anchors.fill: parent
        active: display.cropMode === "free"
        sourceComponent: FreeCropOverlay {
            model: display.model
            onClicked: at => display.tapAt(at)
        }
    }

    // A click on the picture sets where the camera focuses and meters, while
    // its camera takes a point. Only a press released where it began counts
    // (the pan area and the free crop report it), so panning and the free
    // crop's drags stay theirs. A pointer handler watching over them would
    // cancel their drags.
    CameraControlsPanelModel {
        id: cameraControls

        app: KestrovaApp
    }

    // Where the tap landed, shown briefly as a camera app's focus mark.
    Rectangle {
        id: focusMarker

        objectName: "focusMarker"

        function show(at) {
            x = at.x - width / 2;
            y = at.y - height / 2;
            markerFade.restart();
        }

        width: 56
        height: 56
        radius: 6
        color: "transparent"
        border.color: "#FFD54A"
        border.width: 2
        opacity: 0
        visible: opacity > 0

        SequentialAnimation {
            id: markerFade

            PropertyAction { target: focusMarker; property: "opacity"; value: 1 }
            NumberAnimation { target: focusMarker; property: "scale"; from: 1.4; to: 1; duration: 160 }
            PauseAnimation { duration: 700 }
            NumberAnimation { target: focusMarker; property: "opacity"; to: 0; duration: 300 }
        }
    }
}
