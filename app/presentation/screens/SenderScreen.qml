// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// The camera's screen on one transport. Before a session: the way to a
// pairing link (typed, pasted, handed over by a route) or, for USB, the
// cable notice; during one: the camera workspace. The model decides which
// view shows and when a start may run; this file lays out and asks.
Page {
    id: screen

    objectName: "SenderScreen"

    property string transport: "wifi"
    property var pairing

    readonly property SenderScreenModel model: SenderScreenModel {
        app: KestrovaApp
        transport: screen.transport
        pairing: screen.pairing
        // The camera scans only on the settled, top page: not while the
        // page slides in or sits under another.
        shown: screen.StackView.status === StackView.Active
        // After the frame, and only while the screen is still here.
        onStatusErrorReported: message => Qt.callLater(screen.showStatusError, message)
        onConfirmationRequested: (title, text, acceptLabel) => {
            confirmDialog.title = title;
            confirmDialog.text = text;
            confirmDialog.acceptLabel = acceptLabel;
            confirmDialog.open();
        }
    }

    function showStatusError(message) {
        snackBar.iconName = "";
        snackBar.show(message, true);
    }

    function showBlackoutNotice() {
        snackBar.iconName = "bedtime";
        snackBar.show("Blackout mode active. Double-tap the screen to wake.", false);
    }

    function openQualitySheet() {
        qualitySheet.open();
    }

    function openManualDialog() {
        manualDialog.open();
    }

    background: Rectangle {
        color: Theme.pageBackground
    }

    // A link handed over by the route is taken after the first frame.
    Component.onCompleted: Qt.callLater(model.handOver)

    // Stop once a back navigation has taken this screen away.
    Connections {
        target: KestrovaApp.router
        function onPopped() {
            if (screen.StackView.status === StackView.Active || screen.StackView.status === StackView.Deactivating)
                screen.model.stop();
        }
    }

    Loader {
        id: viewLoader

        objectName: "senderView"
        anchors.fill: parent
        sourceComponent: {
            switch (screen.model.view) {
            case "workspace":
                return workspaceView;
            case "progress":
                return progressView;
            case "usbWaiting":
                return usbView;
            default:
                return scannerView;
            }
        }
    }

    Component {
        id: workspaceView
        CameraWorkspace {
            model: screen.model
            onQualityRequested: screen.openQualitySheet()
            onBlackoutNotice: screen.showBlackoutNotice()
        }
    }
    Component {
        id: progressView
        Item {
            objectName: "senderProgress"
            BusyIndicator {
                anchors.centerIn: parent
                running: true
            }
        }
    }
    Component {
        id: usbView
        UsbWaitingView {}
    }
    Component {
        id: scannerView
        PairingScanner {
            model: screen.model
            onQualityRequested: screen.openQualitySheet()
            onEnterLinkRequested: screen.openManualDialog()
        }
    }

    ConfirmDialog {
        id: confirmDialog

        onAnswered: yes => screen.model.confirm(yes)
    }

    ManualLinkDialog {
        id: manualDialog

        onSubmitted: text => screen.model.connectLink(text)
    }

    QualitySheet {
        id: qualitySheet

        model: screen.model
    }

    SnackBar {
        id: snackBar

        actionText: "Retry"
        plainColor: "#2A2A2E"
        // Under the status row while the workspace shows, clear of its
        // banner and controls; near the bottom edge elsewhere.
        x: parent ? (parent.width - width) / 2 : 0
        y: screen.model.view === "workspace" ? 72 : (parent ? parent.height - height - 24 : 0)
        onAction: screen.model.retry()
    }
}
