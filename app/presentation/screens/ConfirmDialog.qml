// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kestrova

// A yes-or-no question that only its buttons close: a click outside or
// Escape leaves it open.
Dialog {
    id: dialog

    // The style's shadow is a shader effect; without one the card keeps its
    // face and loses only the shadow.
    Material.elevation: VideoDrawing.shaderEffects ? 24 : 0

    objectName: "confirmDialog"

    property string text
    property string acceptLabel

    signal answered(bool yes)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(480, parent.width - 32) : 480
    modal: true
    closePolicy: Popup.NoAutoClose

    // The style's own header, but plain: a title may carry a camera's name.
    header: Label {
        objectName: "confirmTitle"
        text: dialog.title
        visible: dialog.title.length > 0
        textFormat: Text.PlainText
        elide: Label.ElideRight
        padding: 24
        bottomPadding: 0
        font.bold: true
        font.pixelSize: 16
    }

    contentItem: Text {
        objectName: "confirmText"
        text: dialog.text
        color: Theme.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 15
        wrapMode: Text.Wrap
    }

    footer: Row {
        spacing: 8
        padding: 16
        layoutDirection: Qt.RightToLeft

        FilledButton {
            objectName: "confirmAccept"
            text: dialog.acceptLabel
            onClicked: {
                dialog.close();
                dialog.answered(true);
            }
        }
        Button {
            objectName: "confirmCancel"
            text: "Cancel"
            flat: true
            onClicked: {
                dialog.close();
                dialog.answered(false);
            }
        }
    }
}
