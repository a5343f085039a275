// SPDX-License-Identifier: MIT
import QtQuick
import Kestrova

// A section's heading, in capitals.
Text {
    topPadding: 24
    bottomPadding: 4
    color: Theme.primary
    font.family: Theme.fontFamily
    font.pixelSize: 12
    font.weight: Font.Bold
    font.letterSpacing: 1.2
}
