// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import Kestrova

// Every user setting in titled sections, then the meeting-app integration
// and the update status. What shows and what each control calls is the
// model's; the back arrow pops the screen.
Page {
    id: screen

    objectName: "SettingsScreen"

    readonly property SettingsScreenModel model: SettingsScreenModel {
        app: KestrovaApp
    }

    background: Rectangle {
        color: Theme.pageBackground
    }

    header: ToolBar {
        background: Rectangle {
            color: Theme.pageBackground
        }
        Row {
            spacing: 8
            anchors.verticalCenter: parent.verticalCenter

            IconButton {
                objectName: "backButton"
                iconName: "arrow_back"
                tooltip: "Back"
                onClicked: KestrovaApp.router.pop()
            }
            Text {
                text: "Settings"
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.Bold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Flickable {
        id: list

        objectName: "settingsList"
        anchors.fill: parent
        contentHeight: column.height + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column

            width: Math.min(720, list.width - 40)
            x: (list.width - width) / 2

            SettingsHeading {
                objectName: "sectionDeviceBehavior"
                text: "DEVICE BEHAVIOR"
            }
            SettingsRow {
                title: "Default role"
                subtitle: "Choose which workspace opens when Kestrova starts."
                Choice {
                    objectName: "preferredRole"
                    width: 200
                    textRole: "text"
                    valueRole: "value"
                    model: [{ "text": "Receive video", "value": "receiver" }, { "text": "Use as camera", "value": "camera" }]
                    currentIndex: screen.model.preferredRole === "camera" ? 1 : 0
                    onActivated: screen.model.setPreferredRole(currentValue)
                }
            }
            SettingsRow {
                title: "Start directly in the preferred mode"
                subtitle: "Skip the home screen and wait for a connection when Kestrova opens."
                ToggleSwitch {
                    objectName: "launchDirectly"
                    checked: screen.model.launchDirectly
                    onToggled: screen.model.setLaunchDirectly(checked)
                }
            }
            SettingsRow {
                title: "Preferred connection"
                subtitle: "Used when opening the receiver workspace."
                Choice {
                    objectName: "defaultTransport"
                    width: 200
                    textRole: "text"
                    valueRole: "value"
                    model: [{ "text": "USB", "value": "usb" }, { "text": "Wi-Fi", "value": "wifi" }]
                    currentIndex: screen.model.defaultTransport === "wifi" ? 1 : 0
                    onActivated: screen.model.setDefaultTransport(currentValue)
                }
            }
            SettingsRow {
                title: "Send camera video"
                subtitle: "Allow this device to stream camera video to a receiver."
                ToggleSwitch {
                    objectName: "sendVideoEnabled"
                    checked: screen.model.sendVideoEnabled
                    onToggled: screen.model.setSendVideoEnabled(checked)
                }
            }
            SettingsRow {
                title: "Receive camera video"
                subtitle: "Allow this device to accept and display a phone camera stream."
                ToggleSwitch {
                    objectName: "receiveVideoEnabled"
                    checked: screen.model.receiveVideoEnabled
                    onToggled: screen.model.setReceiveVideoEnabled(checked)
                }
            }

            SettingsHeading {
                objectName: "sectionCameraSettings"
                visible: screen.model.showCameraSettings
                text: "CAMERA SETTINGS"
            }
            SettingsRow {
                visible: screen.model.showCameraSettings
                title: "Use Front Camera"
                subtitle: "Start with the selfie camera instead of the rear camera."
                ToggleSwitch {
                    objectName: "useFrontCamera"
                    checked: screen.model.useFrontCamera
                    // Toggles whatever the switch reports; the model's value redraws it.
                    onToggled: screen.model.toggleFrontCamera()
                }
            }

            SettingsHeading {
                objectName: "sectionReceivedVideo"
                visible: screen.model.showReceivedVideo
                text: "RECEIVED VIDEO"
            }
            SettingsRow {
                visible: screen.model.showReceivedVideo
                title: "Mirror Preview"
                subtitle: "Flip the received video on the computer."
                ToggleSwitch {
                    objectName: "mirrorPreview"
                    checked: screen.model.mirrorPreview
                    onToggled: screen.model.setMirrorPreview(checked)
                }
            }
            SettingsRow {
                visible: screen.model.showReceivedVideo
                title: "No-camera fallback image"
                subtitle: screen.model.fallbackSubtitle
                Choice {
                    objectName: "fallbackChoice"
                    width: 200
                    textRole: "text"
                    valueRole: "value"
                    model: [{ "text": "No image", "value": "none" }, { "text": "Fallback image", "value": "image" }]
                    currentIndex: screen.model.fallbackChoice === "image" ? 1 : 0
                    onActivated: {
                        const chosen = currentValue;
                        // The shown value follows the stored picture, not the click.
                        currentIndex = Qt.binding(() => screen.model.fallbackChoice === "image" ? 1 : 0);
                        screen.model.chooseFallback(chosen);
                    }
                }
            }
            Image {
                objectName: "fallbackPreview"
                visible: screen.model.showReceivedVideo && status === Image.Ready
                width: parent.width
                height: visible ? 150 : 0
                source: screen.model.fallbackPreview
                fillMode: Image.PreserveAspectCrop
                cache: false
                asynchronous: true
                clip: true

                RoundedCornerMask {
                    anchors.fill: parent
                    radius: 16
                    outside: Theme.pageBackground
                    borderColor: "transparent"
                }
            }
            Text {
                objectName: "fallbackError"
                visible: screen.model.showReceivedVideo && text.length > 0
                width: parent.width
                text: screen.model.fallbackError
                color: "#FF8A80"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }

            SettingsHeading {
                objectName: "sectionRememberedCameras"
                visible: screen.model.showRememberedCameras
                text: "REMEMBERED CAMERAS"
            }
            Column {
                objectName: "rememberedCameras"
                visible: screen.model.showRememberedCameras
                width: parent.width
                spacing: 4

                Text {
                    objectName: "rememberedEmpty"
                    visible: screen.model.rememberedCameras.empty
                    width: parent.width
                    topPadding: 8
                    text: screen.model.rememberedCameras.emptyText
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: screen.model.rememberedCameras.cameras
                    delegate: SettingsRow {
                        required property var modelData

                        objectName: "rememberedCamera"
                        title: modelData.name
                        subtitle: modelData.lastSeen
                        titleFormat: Text.PlainText
                        Button {
                            objectName: "forgetCamera"
                            flat: true
                            text: "Forget"
                            onClicked: {
                                forgetDialog.cameraId = modelData.id;
                                forgetDialog.title = modelData.forgetTitle;
                                forgetDialog.open();
                            }
                        }
                    }
                }
                Text {
                    objectName: "rememberedDescription"
                    width: parent.width
                    bottomPadding: 4
                    text: screen.model.rememberedCameras.description
                    color: Theme.withAlpha(Theme.onSurface, 0.65)
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "forgetError"
                    visible: text.length > 0
                    width: parent.width
                    text: screen.model.rememberedCameras.forgetError
                    color: "#FF8A80"
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
            }

            SettingsHeading {
                objectName: "sectionAudioDisplay"
                text: "AUDIO & DISPLAY"
            }
            SettingsRow {
                title: "Enable Microphone"
                subtitle: "Capture audio along with video."
                ToggleSwitch {
                    objectName: "audioEnabled"
                    checked: screen.model.audioEnabled
                    onToggled: screen.model.setAudioEnabled(checked)
                }
            }
            SettingsRow {
                title: "Keep Display On"
                subtitle: "Prevent the screen from sleeping while broadcasting."
                ToggleSwitch {
                    objectName: "keepScreenOn"
                    checked: screen.model.keepScreenOn
                    onToggled: screen.model.toggleKeepScreenOn()
                }
            }

            SettingsHeading {
                objectName: "sectionQualityDefaults"
                visible: screen.model.showQualityDefaults
                text: "QUALITY DEFAULTS"
            }
            SettingsRow {
                visible: screen.model.showQualityDefaults
                title: "Capture Quality"
                subtitle: "Higher qualities require more bandwidth and processing."
                Choice {
                    objectName: "captureQuality"
                    width: 200
                    textRole: "label"
                    valueRole: "id"
                    model: screen.model.qualityEntries
                    currentIndex: screen.model.qualityIndex
                    onActivated: screen.model.setQuality(currentValue)
                }
            }

            SettingsHeading {
                objectName: "sectionIntegration"
                text: "MEETING APP INTEGRATION"
            }
            StatusBox {
                objectName: "integrationPanel"
                title: screen.model.integrationTitle
                status: screen.model.integrationStatus
                description: screen.model.integrationDescription

                Row {
                    spacing: 12

                    ToggleSwitch {
                        objectName: "virtualMicrophone"
                        checked: screen.model.virtualMicrophoneEnabled
                        onToggled: screen.model.setVirtualMicrophoneEnabled(checked)
                    }
                    Text {
                        objectName: "microphoneStatus"
                        width: 420
                        anchors.verticalCenter: parent.verticalCenter
                        text: screen.model.microphoneStatus
                        wrapMode: Text.Wrap
                        color: Theme.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                }
                Row {
                    spacing: 8

                    RaisedButton {
                        objectName: "enableVirtualCamera"
                        visible: screen.model.showEnableVirtualCamera
                        enabled: !screen.model.applying
                        text: screen.model.applying ? "Applying…" : "Enable virtual camera"
                        onClicked: screen.model.enableVirtualCamera()
                    }
                    RaisedButton {
                        objectName: "refreshStatus"
                        enabled: !screen.model.applying
                        text: "Refresh status"
                        onClicked: screen.model.refreshIntegrationStatus()
                    }
                }
                Text {
                    visible: screen.model.showReopenNote
                    text: "If you cannot see Kestrova Camera, close and reopen your video app."
                    color: Theme.withAlpha(Theme.onSurface, 0.65)
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }

            SettingsHeading {
                objectName: "sectionUpdates"
                text: "UPDATES"
            }
            StatusBox {
                objectName: "updatePanel"
                title: screen.model.updateHeading
                status: screen.model.updateStatus

                Text {
                    objectName: "updateMessage"
                    visible: text.length > 0
                    width: parent.width
                    text: screen.model.updateMessage
                    color: Theme.withAlpha(Theme.onSurface, 0.65)
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
                ProgressBar {
                    visible: screen.model.updateDownloading
                    width: parent.width
                    indeterminate: screen.model.updateProgress < 0
                    value: Math.max(0, screen.model.updateProgress)
                }
                RaisedButton {
                    objectName: "restartKestrova"
                    visible: screen.model.showRestart
                    text: "Restart Kestrova"
                    onClicked: screen.model.restartIntoUpdate()
                }
                Button {
                    objectName: "checkForUpdates"
                    visible: screen.model.showUpdateButtons && !screen.model.showRestart
                    flat: true
                    enabled: screen.model.checkEnabled
                    text: screen.model.checkLabel
                    onClicked: screen.model.checkForUpdates()
                }
            }
        }
    }

    ConfirmDialog {
        id: forgetDialog

        // The camera the open question is about.
        property string cameraId

        objectName: "forgetDialog"
        text: screen.model.rememberedCameras.forgetQuestion
        acceptLabel: "Forget"
        onAnswered: yes => {
            if (yes)
                screen.model.rememberedCameras.forget(cameraId);
        }
    }
}
