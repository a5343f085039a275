// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// A round control of the stage toolbar over the video: dark glass, the icon in
// the primary colour when highlighted, or filled with it.
ToolButton {
    id: button

    property string iconName
    property string tooltip
    property bool lit: false
    property bool filled: false

    implicitWidth: 40
    implicitHeight: 40
    Accessible.name: tooltip
    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.text: tooltip
    ToolTip.delay: 500

    contentItem: Icon {
        name: button.iconName
        size: 20
        color: button.filled ? Theme.onPrimary : (button.lit ? Theme.primary : "white")
    }
    background: Rectangle {
        radius: width / 2
        color: button.filled ? (button.down ? Qt.darker(Theme.primary, 1.15) : Theme.primary)
                             : Theme.withAlpha("black", button.down ? 0.75 : 0.55)
        border.color: button.filled ? "transparent" : Theme.withAlpha(button.lit ? Theme.primary : "white",
                                                                      button.lit ? 0.5 : 0.12)
    }
}
