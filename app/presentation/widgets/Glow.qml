// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Shapes

// A soft light spot: a 520 × 520 circle fading from the colour at 11 % in its
// centre to nothing at its rim.
Shape {
    id: glow

    property color color: "white"

    width: 520
    height: 520
    enabled: false

    ShapePath {
        strokeWidth: -1
        fillGradient: RadialGradient {
            centerX: 260
            centerY: 260
            centerRadius: 260
            focalX: 260
            focalY: 260
            GradientStop {
                position: 0
                color: Qt.rgba(glow.color.r, glow.color.g, glow.color.b, 0.11)
            }
            GradientStop {
                position: 1
                color: Qt.rgba(glow.color.r, glow.color.g, glow.color.b, 0)
            }
        }
        PathAngleArc {
            centerX: 260
            centerY: 260
            radiusX: 260
            radiusY: 260
            startAngle: 0
            sweepAngle: 360
        }
    }
}
