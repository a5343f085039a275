// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// A round icon button with a tooltip, which is also its accessible name.
ToolButton {
    id: button

    property string iconName
    property string tooltip

    implicitWidth: 44
    implicitHeight: 44
    Accessible.name: tooltip
    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.text: tooltip
    ToolTip.delay: 500

    contentItem: Icon {
        name: button.iconName
        size: 24
        color: Theme.onSurface
    }
}
