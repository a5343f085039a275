// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// What any path without a route shows.
Page {
    id: page

    property string path

    objectName: "NotFoundScreen"
    title: "Page Not Found"
    background: Rectangle {
        color: Theme.pageBackground
    }
    header: ToolBar {
        background: Rectangle {
            color: Theme.pageBackground
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            x: 20
            text: page.title
            font.pixelSize: 20
            font.weight: Font.Bold
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 20

        Label {
            objectName: "notFoundMessage"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No route found for " + page.path
            color: Theme.muted
            font.pixelSize: 16
        }
        FilledButton {
            objectName: "goHome"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Go Home"
            onClicked: KestrovaApp.router.go("/")
        }
    }
}
