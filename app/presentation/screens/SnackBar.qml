// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// A floating message near the bottom of the window. An error bar is red, with an
// action ("Reconnect" unless told otherwise) and a close icon, and stays until the user closes it or
// uses its action; a plain notice goes away after four seconds.
Popup {
    id: bar

    objectName: "snackBar"

    property string message
    property bool error: false
    property string actionText: "Reconnect"
    // A plain notice's colour and, when given, the icon before its text.
    property color plainColor: Theme.error
    property string iconName

    signal action

    function show(text, isError) {
        close();
        message = text;
        error = isError;
        open();
        if (!isError)
            timer.restart();
    }

    // Placed by its screen, which knows what it must not cover.
    parent: Overlay.overlay
    width: parent ? Math.min(560, parent.width - 32) : 320
    padding: 0
    closePolicy: Popup.NoAutoClose
    modal: false

    Timer {
        id: timer

        interval: 4000
        onTriggered: bar.close()
    }

    background: Rectangle {
        radius: Theme.snackBarRadius
        color: bar.error ? "#D83A3A" : bar.plainColor
    }

    contentItem: Item {
        implicitHeight: Math.max(48, messageText.implicitHeight + 28)

        Icon {
            id: leadingIcon

            visible: bar.iconName.length > 0 && !bar.error
            name: bar.iconName
            size: 20
            color: Theme.primary
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: messageText

            objectName: "snackBarMessage"
            anchors.left: leadingIcon.visible ? leadingIcon.right : parent.left
            anchors.leftMargin: leadingIcon.visible ? 12 : 16
            anchors.right: actions.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: bar.message
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Row {
            id: actions

            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            visible: bar.error
            width: visible ? implicitWidth : 0

            ToolButton {
                objectName: "snackBarAction"
                contentItem: Text {
                    text: bar.actionText
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: {
                    bar.close();
                    bar.action();
                }
            }
            ToolButton {
                objectName: "snackBarClose"
                Accessible.name: "Close"
                contentItem: Icon {
                    name: "close"
                    size: 20
                    color: "white"
                }
                onClicked: bar.close()
            }
        }
    }
}
