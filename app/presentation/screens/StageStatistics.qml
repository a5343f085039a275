// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// The stage's statistics line: resolution, frame rate and, for stamped
// frames, capture-to-renderer and capture-to-screen latency. Off until the
// user turns it on.
Row {
    id: statistics

    property ReceiverScreenModel model
    property bool shown: false
    property string line

    spacing: 8
    layoutDirection: Qt.RightToLeft

    StageButton {
        objectName: "statisticsButton"
        iconName: "insights"
        tooltip: statistics.shown ? "Statistics: On" : "Statistics: Off"
        lit: statistics.shown
        onClicked: statistics.shown = !statistics.shown
    }
    Rectangle {
        visible: statistics.shown
        width: statisticsText.implicitWidth + 20
        height: 28
        radius: 14
        color: Theme.withAlpha("black", 0.6)
        anchors.verticalCenter: parent.verticalCenter

        Text {
            id: statisticsText

            objectName: "statisticsLine"
            anchors.centerIn: parent
            text: statistics.line
            color: "white"
            font.family: "monospace"
            font.pixelSize: 12
        }
    }
    Timer {
        running: statistics.shown && statistics.visible
        repeat: true
        triggeredOnStart: true
        interval: 1000
        onTriggered: statistics.line = statistics.model.statisticsLine(PresentedLatency ? PresentedLatency.latestMs() : -1, VideoDrawing.label)
    }
}
