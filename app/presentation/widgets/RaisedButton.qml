// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The style's raised button with its face drawn as a plain rectangle: the
// style draws the face through a shadow effect (a shader), which the software
// renderer cannot draw, and the button would lose its face.
Button {
    id: control

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: control.Material.buttonHeight
        radius: 2
        color: control.down ? Qt.lighter(control.Material.buttonColor, 1.3) : control.Material.buttonColor
    }
}
