// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import Kestrova

// The app's one window. The StackView follows KestrovaApp.router: the router
// decides every navigation, this file only turns screen names into pages.
ApplicationWindow {
    id: window

    title: "Kestrova"
    x: 10
    y: 10
    width: 1280
    height: 720
    visible: true
    // Painted before the first frame, so the window never flashes white.
    color: Theme.pageBackground
    font.family: Theme.fontFamily

    Material.theme: Material.Dark
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.pageBackground
    Material.foreground: Theme.onSurface

    readonly property Router router: KestrovaApp.router
    readonly property var screens: ({
            "SplashScreen": splashScreen,
            "HomeScreen": homeScreen,
            "CameraMethodScreen": cameraMethodScreen,
            "ReceiverMethodScreen": receiverMethodScreen,
            "HelpScreen": helpScreen,
            "ReceiverScreen": receiverScreen,
            "SenderScreen": senderScreen,
            "SettingsScreen": settingsScreen
        })

    // Screens whose issue has not landed yet show the not-found page.
    function currentPage() {
        const screen = screens[router.screen];
        if (screen)
            return [screen, router.arguments];
        return [notFoundScreen, {
                "path": router.path
            }];
    }

    StackView {
        id: stack

        objectName: "routerStack"
        anchors.fill: parent
        Component.onCompleted: {
            const page = window.currentPage();
            push(page[0], page[1], StackView.Immediate);
        }
    }

    Connections {
        target: window.router
        function onPushed() {
            const page = window.currentPage();
            stack.push(page[0], page[1]);
        }
        function onReplaced() {
            const page = window.currentPage();
            stack.replace(null, page[0], page[1]);
        }
        function onPopped() {
            stack.pop();
        }
    }

    // The one file dialog; C++ asks for it through FileDialogRequest.
    FileDialog {
        id: fileDialog

        objectName: "fileDialog"
        fileMode: FileDialog.OpenFile
        onAccepted: FileDialogRequest.accept(selectedFile)
        onRejected: FileDialogRequest.cancel()
    }
    Connections {
        target: FileDialogRequest
        function onOpenRequested(title, nameFilters, folder) {
            fileDialog.title = title;
            fileDialog.nameFilters = nameFilters;
            fileDialog.currentFolder = folder;
            fileDialog.open();
        }
    }

    // The system back action.
    Shortcut {
        sequences: [StandardKey.Back]
        onActivated: window.router.pop()
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: window.router.pop()
    }

    Component {
        id: splashScreen
        SplashScreen {}
    }
    Component {
        id: homeScreen
        HomeScreen {}
    }
    Component {
        id: cameraMethodScreen
        CameraMethodScreen {}
    }
    Component {
        id: receiverMethodScreen
        ReceiverMethodScreen {}
    }
    Component {
        id: helpScreen
        HelpScreen {}
    }
    Component {
        id: receiverScreen
        ReceiverScreen {}
    }
    Component {
        id: senderScreen
        SenderScreen {}
    }
    Component {
        id: settingsScreen
        SettingsScreen {}
    }
    Component {
        id: notFoundScreen
        NotFoundScreen {}
    }
}
