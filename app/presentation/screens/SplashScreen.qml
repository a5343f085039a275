// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// The start-up screen: the brand grows in for 1.2 s, then KestrovaApp opens
// the preferred workspace once the controller has its settings.
Page {
    id: splash

    property string pendingRoute
    // Driven by the timeline below; all three run from 0 to 1.
    property real scaleProgress: 0
    property real fadeProgress: 0
    property real glowProgress: 0
    readonly property real glow: glowProgress

    objectName: "SplashScreen"
    background: Rectangle {
        color: "#05070b"
    }

    // One 1200 ms controller split into intervals: scale over 0.0–0.7
    // (ease-out-back), fade over 0.1–0.8 (ease-out), glow over 0.3–1.0
    // (ease-in-out).
    ParallelAnimation {
        id: timeline

        running: true
        onFinished: KestrovaApp.navigateAfterStartup(splash, splash.pendingRoute)

        NumberAnimation {
            target: splash
            property: "scaleProgress"
            from: 0
            to: 1
            duration: 840
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1]
        }
        SequentialAnimation {
            PauseAnimation {
                duration: 120
            }
            NumberAnimation {
                target: splash
                property: "fadeProgress"
                from: 0
                to: 1
                duration: 840
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1, 1]
            }
        }
        SequentialAnimation {
            PauseAnimation {
                duration: 360
            }
            NumberAnimation {
                target: splash
                property: "glowProgress"
                from: 0
                to: 1
                duration: 840
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.42, 0.0, 0.58, 1.0, 1, 1]
            }
        }
    }

    Column {
        id: content

        anchors.centerIn: parent
        spacing: 0
        opacity: splash.fadeProgress
        scale: 0.75 + 0.25 * splash.scaleProgress
        transformOrigin: Item.Center

        Item {
            width: 96
            height: 96
            anchors.horizontalCenter: parent.horizontalCenter

            BoxGlow {
                anchors.fill: parent
                radius: 96 * 112 / 512
                color: Theme.withAlpha(Theme.secondary, 0.2 * splash.glow)
                blurRadius: 48 * splash.glow
                spreadRadius: 12 * splash.glow
            }
            BoxGlow {
                anchors.fill: parent
                radius: 96 * 112 / 512
                color: Theme.withAlpha(Theme.primary, 0.25 * splash.glow)
                blurRadius: 36 * splash.glow
                spreadRadius: 8 * splash.glow
            }
            KestrovaLogo {
                size: 96
                background: Theme.primary
                foreground: Theme.onPrimary
            }
        }
        Item {
            width: 1
            height: 28
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Kestrova"
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 40
            font.weight: Font.Black
            font.letterSpacing: -0.8
        }
        Item {
            width: 1
            height: 6
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Pro Studio Webcam"
            color: Qt.rgba(1, 1, 1, 0.5)
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.letterSpacing: 0.4
        }
    }
}
