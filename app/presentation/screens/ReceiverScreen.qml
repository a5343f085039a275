// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// The computer's workspace on one transport: the workspace (header, stage
// and pairing panel) or, in clean preview, the video alone. It starts the
// receiver once it has been shown and stops it when it is popped; everything
// else is the controller's state, drawn.
Page {
    id: screen

    objectName: "ReceiverScreen"

    property string transport: "wifi"
    readonly property bool cleanPreview: model.cleanPreview

    readonly property ReceiverScreenModel model: ReceiverScreenModel {
        app: KestrovaApp
        transport: screen.transport
        // After the frame, and only while the screen is still here.
        onDisconnectReported: message => Qt.callLater(screen.showError, message)
    }

    function showError(message) {
        snackBar.show(message, true);
    }

    background: Rectangle {
        color: "black"
    }
    // Escape is the screen's one key: it leaves clean preview, and changes
    // nothing visible elsewhere. Held down, it acts once.
    Shortcut {
        sequence: "Escape"
        autoRepeat: false
        enabled: screen.StackView.status === StackView.Active
        onActivated: screen.model.setCleanPreview(false)
    }

    Component.onCompleted: Qt.callLater(model.start)

    // Stop once a back navigation has taken this screen away; a page pushed
    // on top of it and popped again leaves the receiver running.
    Connections {
        target: KestrovaApp.router
        function onPopped() {
            if (screen.StackView.status === StackView.Active || screen.StackView.status === StackView.Deactivating)
                screen.model.stop();
        }
    }

    // The one video view; it moves between stage and clean preview.
    VideoDisplay {
        id: display

        model: screen.model
        parent: screen.cleanPreview ? cleanHost.contentArea : workspace.videoHost
        anchors.fill: parent
    }

    ReceiverWorkspace {
        id: workspace

        anchors.fill: parent
        visible: !screen.cleanPreview
        model: screen.model
        onCopied: snackBar.show("Pairing link copied", false)
    }

    CleanPreview {
        id: cleanHost

        anchors.fill: parent
        visible: screen.cleanPreview
        cropMode: screen.model.cropMode
        onLeave: screen.model.setCleanPreview(false)
    }

    SnackBar {
        id: snackBar

        // Never over the stage's toolbar: the model decides where it goes.
        readonly property size area: parent ? Qt.size(parent.width, parent.height) : Qt.size(0, 0)
        readonly property rect avoid: workspace.visible ? workspace.toolbarRect : Qt.rect(0, 0, 0, 0)
        readonly property point place: screen.model.snackBarPosition(area, Qt.size(width, height), avoid)

        x: place.x
        y: place.y
        onAction: screen.model.reconnectReceiver()
    }
}
