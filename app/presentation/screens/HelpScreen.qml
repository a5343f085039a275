// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// How the product is used, and the two common problems.
Page {
    id: help

    readonly property real margin: width < 720 ? 20 : 40

    objectName: "HelpScreen"
    title: "Help & Instructions"
    background: Rectangle {
        color: Theme.pageBackground
    }
    header: ToolBar {
        height: 64
        background: Rectangle {
            color: Theme.pageBackground
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.divider
            }
        }
        Row {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            IconButton {
                objectName: "backButton"
                iconName: "arrow_back"
                tooltip: "Back"
                onClicked: KestrovaApp.router.pop()
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                text: help.title
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.Bold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    component Heading: Text {
        color: Theme.primary
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.weight: Font.Black
        font.letterSpacing: 1.8
    }

    Flickable {
        id: flick

        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * help.margin
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column

            x: (flick.width - width) / 2
            y: help.margin
            width: Math.min(820, flick.width - 2 * help.margin)
            spacing: 24

            Heading {
                text: "HOW TO USE KESTROVA"
            }
            HelpItem {
                width: parent.width
                iconName: "computer"
                title: "1. Start the Receiver"
                body: "On your computer, click \"Receive video\" to display a pairing code. Ensure your phone and computer are on the same Wi-Fi network or connected via USB."
            }
            HelpItem {
                width: parent.width
                iconName: "smartphone"
                title: "2. Connect your Phone"
                body: "On your phone, click \"Use as camera\" and scan the pairing code displayed on your computer screen."
            }
            HelpItem {
                width: parent.width
                iconName: "fullscreen"
                title: "3. Enable Clean Preview"
                body: "Once connected, click the fullscreen icon on the receiver to enter Clean Preview mode, which hides the UI controls for a clean video feed."
            }
            HelpItem {
                width: parent.width
                iconName: "videocam"
                title: "4. Add to OBS Studio"
                body: "In OBS Studio, add a \"Window Capture\" source and select the Kestrova application. Double-click the Kestrova window or press Escape to exit Clean Preview."
            }
            Item {
                width: 1
                height: 16
            }
            Heading {
                text: "TROUBLESHOOTING"
            }
            HelpItem {
                width: parent.width
                iconName: "wifi_off"
                title: "Connection Failed"
                body: "If the connection fails over Wi-Fi, ensure both devices are on the exact same network and that your router does not isolate connected devices (AP Isolation)."
            }
            HelpItem {
                width: parent.width
                iconName: "usb"
                title: "USB Mode Not Working"
                body: "USB mode needs an Android phone with USB debugging on (Settings → Developer options) and adb on this computer. Accept the phone's \"Allow USB debugging?\" prompt; Kestrova then opens its camera page in the phone's browser, and picture and sound travel through the cable. If the page does not open (a locked phone), unlock it or type the address the receiver shows."
            }
        }
    }
}
