// SPDX-License-Identifier: MIT
import QtQuick
import QtMultimedia
import Kestrova

// The frames of a video sink, drawn the way that suits this machine's
// graphics (VideoDrawing): converted on the CPU to the size shown where the
// window draws in software, Qt's video output with a GPU. Whole and centred,
// or covering the view with the edges cut off (`cover`).
Item {
    id: view

    property bool cover: false
    readonly property var videoSink: loader.item ? loader.item.videoSink : null

    // The sink to hand to the model, once, as soon as it exists.
    signal sinkReady(var sink)

    clip: cover

    Loader {
        id: loader

        anchors.fill: parent
        sourceComponent: VideoDrawing.cpuScaling ? scaledView : shaderView
        onLoaded: view.sinkReady(item.videoSink)
    }
    Component {
        id: scaledView

        VideoFrameItem {
            cover: view.cover
        }
    }
    Component {
        id: shaderView

        VideoOutput {
            fillMode: view.cover ? VideoOutput.PreserveAspectCrop : VideoOutput.PreserveAspectFit
        }
    }
}
