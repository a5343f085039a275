// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kestrova

// "Enter pairing link": a typed or pasted link. Blank text submits nothing;
// the text goes on as entered (parsing trims it).
Dialog {
    id: dialog

    // The style's shadow is a shader effect; without one the card keeps its
    // face and loses only the shadow.
    Material.elevation: VideoDrawing.shaderEffects ? 24 : 0

    objectName: "manualLinkDialog"

    signal submitted(string text)

    function submit() {
        const text = field.text;
        dialog.close();
        field.clear();
        if (text.trim().length > 0)
            dialog.submitted(text);
    }

    title: "Enter pairing link"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    onOpened: field.forceActiveFocus()
    onRejected: field.clear()

    contentItem: Column {
        spacing: 8

        Row {
            spacing: 4

            ScrollView {
                width: 440
                height: Math.min(4, Math.max(2, field.lineCount)) * 22 + 20

                TextArea {
                    id: field

                    objectName: "manualLinkField"
                    placeholderText: "kestrova://connect?host=…"
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
            }
            IconButton {
                objectName: "pasteButton"
                iconName: "content_paste"
                tooltip: "Paste"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: {
                    field.selectAll();
                    field.paste();
                }
            }
        }
        Text {
            text: "Copy this from the receiver screen."
            color: Theme.withAlpha(Theme.onSurface, 0.7)
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }

    footer: Row {
        spacing: 8
        padding: 16
        layoutDirection: Qt.RightToLeft

        FilledButton {
            objectName: "manualLinkConnect"
            text: "Connect"
            onClicked: dialog.submit()
        }
        Button {
            text: "Cancel"
            flat: true
            onClicked: dialog.reject()
        }
    }
}
