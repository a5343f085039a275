// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

// Pure black over the whole screen, so an OLED panel lights almost nothing: a
// faint moon that drifts through eight stops, and for the first seconds a
// hint. A double tap wakes; every other touch is absorbed.
Rectangle {
    id: overlay

    objectName: "blackoutOverlay"

    property CameraBlackout blackout

    color: "black"

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onDoubleClicked: overlay.blackout.wake()
        onWheel: wheel => wheel.accepted = true
    }

    Column {
        id: mark

        objectName: "blackoutMark"
        spacing: 8
        x: (overlay.width - width) / 2 * (1 + overlay.blackout.alignment.x)
        y: (overlay.height - height) / 2 * (1 + overlay.blackout.alignment.y)

        Behavior on x {
            NumberAnimation {
                duration: 2000
                easing.type: Easing.InOutQuad
            }
        }
        Behavior on y {
            NumberAnimation {
                duration: 2000
                easing.type: Easing.InOutQuad
            }
        }

        Icon {
            name: "bedtime"
            size: 32
            color: Qt.rgba(1, 1, 1, 0.18)
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            objectName: "blackoutHint"
            text: "AMOLED Power Saver\nDouble-tap to wake screen"
            color: Qt.rgba(1, 1, 1, 0.18)
            font.family: Theme.fontFamily
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            opacity: overlay.blackout.showHint ? 1 : 0
            height: overlay.blackout.showHint ? implicitHeight : 0
            anchors.horizontalCenter: parent.horizontalCenter

            Behavior on opacity {
                NumberAnimation {
                    duration: 400
                }
            }
            Behavior on height {
                NumberAnimation {
                    duration: 400
                }
            }
        }
    }
}
