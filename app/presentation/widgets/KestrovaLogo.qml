// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

// The logo as a square of side `size`.
KestrovaLogoPainter {
    property real size: 42

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Kestrova logo"
}
