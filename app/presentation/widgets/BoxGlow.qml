// SPDX-License-Identifier: MIT
import QtQuick

// A soft shadow of light around a rounded box, as a box shadow with blur and
// spread radii: stacked translucent rounded rectangles ramp from nothing at
// spread + blur outside the box to the full colour at spread - blur.
Item {
    id: glow

    property color color: "white"
    property real blurRadius: 0
    property real spreadRadius: 0
    property real radius: 0
    readonly property int steps: 16

    enabled: false

    Repeater {
        model: glow.blurRadius > 0 ? glow.steps : 0
        Rectangle {
            readonly property real grow: glow.spreadRadius + glow.blurRadius - 2 * glow.blurRadius * index / glow.steps
            x: -grow
            y: -grow
            width: glow.width + 2 * grow
            height: glow.height + 2 * grow
            radius: Math.max(0, glow.radius + grow)
            color: Qt.rgba(glow.color.r, glow.color.g, glow.color.b, glow.color.a / glow.steps)
        }
    }
}
