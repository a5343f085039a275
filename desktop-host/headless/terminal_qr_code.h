// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Draws a QR code with Unicode half blocks, two modules per character cell, so
// a phone can scan the pairing link straight off a terminal.
class TerminalQrCode {
public:
    // Empty when the text does not fit in a QR code.
    static QString render(const QString &text);
};
