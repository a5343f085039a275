// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// The camera's four controls on a dark translucent bar: one row of four, or
// two rows of two on a narrow bar.
Rectangle {
    id: bar

    objectName: "cameraControls"

    property SenderScreenModel model
    readonly property int perRow: model.controlsPerRow(width)

    signal qualityRequested
    signal blackoutRequested

    implicitHeight: grid.implicitHeight + 18
    radius: 24
    color: Qt.rgba(0, 0, 0, 0.55)
    border.color: Qt.rgba(1, 1, 1, 0.10)

    Grid {
        id: grid

        x: 9
        y: 9
        columns: bar.perRow
        readonly property real cell: (bar.width - 18) / bar.perRow

        ControlButton {
            objectName: "qualityControl"
            width: grid.cell
            iconName: "high_quality"
            label: bar.model.qualityLabel
            active: true
            onClicked: bar.qualityRequested()
        }
        ControlButton {
            objectName: "microphoneControl"
            width: grid.cell
            iconName: bar.model.audioEnabled ? "mic" : "mic_off"
            label: bar.model.audioEnabled ? "Mic on" : "Muted"
            active: bar.model.audioEnabled
            onClicked: bar.model.toggleAudio()
        }
        ControlButton {
            objectName: "flipControl"
            width: grid.cell
            iconName: "cameraswitch"
            label: "Flip"
            onClicked: bar.model.switchCamera()
        }
        ControlButton {
            objectName: "blackoutControl"
            width: grid.cell
            iconName: "bedtime"
            label: "Blackout"
            onClicked: bar.blackoutRequested()
        }
    }
}
