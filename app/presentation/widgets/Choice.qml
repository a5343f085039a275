// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The style's drop-down whose open list has a plain card: the style draws the
// card through a shadow effect (a shader), which the software renderer cannot
// draw, and the list would have no background.
ComboBox {
    id: control

    popup.background: Rectangle {
        radius: 2
        color: control.Material.dialogColor
        border.color: control.Material.dividerColor
    }
}
