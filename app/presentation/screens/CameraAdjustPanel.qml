// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kestrova

// The live camera's own controls, over the stage above its toolbar: a
// slider per range with its value, a switch for the torch and an Auto
// switch where the camera can set the value itself (the slider rests while
// it does). Opened and closed by its toolbar button, or closed with Escape.
Popup {
    id: panel

    objectName: "cameraAdjustPanel"

    readonly property CameraControlsPanelModel model: CameraControlsPanelModel {
        app: KestrovaApp
        // Gone with the camera's controls.
        onAvailableChanged: if (!available) panel.close()
    }

    width: 300
    padding: 16
    closePolicy: Popup.CloseOnEscape
    focus: true

    // A range control's slider, drawn without the style's shader shadow
    // (see ToggleSwitch). It sends while dragged (the controller paces the
    // requests) and once more where it is let go.
    component ControlSlider: Slider {
        id: slider

        required property var control

        from: control.min
        to: control.max
        stepSize: control.step
        snapMode: Slider.SnapOnRelease
        enabled: !control.auto
        onMoved: panel.model.setValue(control.name, value)
        onPressedChanged: {
            if (!pressed)
                panel.model.setValue(control.name, value);
        }

        // The camera's value, except under the hand that is moving it.
        Binding on value {
            when: !slider.pressed
            value: slider.control.value
        }

        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + (slider.availableHeight - height) / 2
            width: slider.availableWidth
            height: 4
            radius: 2
            color: Theme.withAlpha("white", 0.18)

            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: parent.radius
                color: slider.enabled ? Theme.primary : Theme.withAlpha("white", 0.35)
            }
        }
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + (slider.availableHeight - height) / 2
            width: 16
            height: 16
            radius: 8
            color: slider.enabled ? Theme.primary : "#8A8F98"
        }
    }

    background: Rectangle {
        radius: 20
        color: Theme.withAlpha("black", 0.78)
        border.color: Theme.withAlpha("white", 0.12)
    }

    // Taller than the room it has, it scrolls.
    contentItem: Flickable {
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column

            width: panel.availableWidth
            spacing: 10

            Text {
                text: "Camera"
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.Black
            }

            Repeater {
                model: panel.model.names

                Column {
                    id: row

                    required property int index
                    required property string modelData
                    readonly property var control: panel.model.controls[index] || ({})

                    objectName: "cameraControl_" + modelData
                    width: panel.availableWidth
                    spacing: 2

                    Item {
                        width: parent.width
                        height: 32

                        Text {
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.control.label || ""
                            color: Theme.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4

                            // While automatic, its switch says so.
                            Text {
                                objectName: "cameraControlValue"
                                anchors.verticalCenter: parent.verticalCenter
                                rightPadding: 6
                                visible: row.control.kind === "range" && row.control.auto !== true
                                text: row.control.valueText || ""
                                color: Theme.muted
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: row.control.hasAuto === true
                                text: "Auto"
                                color: Theme.muted
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                            }
                            ToggleSwitch {
                                objectName: "cameraControlAuto"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: row.control.hasAuto === true
                                Accessible.name: (row.control.label || "") + " automatic"
                                checked: row.control.auto === true
                                onToggled: panel.model.setAuto(row.modelData, checked)
                            }
                            ToggleSwitch {
                                objectName: "cameraControlSwitch"
                                anchors.verticalCenter: parent.verticalCenter
                                Accessible.name: row.control.label || ""
                                visible: row.control.kind === "switch"
                                checked: row.control.value === 1
                                onToggled: panel.model.setOn(row.modelData, checked)
                            }
                        }
                    }
                    Loader {
                        width: parent.width
                        active: row.control.kind === "range"
                        visible: active
                        sourceComponent: ControlSlider {
                            objectName: "cameraControlSlider"
                            width: row.width
                            height: 28
                            padding: 6
                            control: row.control
                        }
                    }
                }
            }

            Text {
                objectName: "cameraControlNotice"
                width: parent.width
                visible: text !== ""
                text: panel.model.notice
                color: Theme.error
                font.family: Theme.fontFamily
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
    }
}
