// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What QrFrameScanner reports, on the main thread.
class QrFrameScannerListener {
public:
    virtual ~QrFrameScannerListener() = default;
    // A frame held a QR code with this text. Every decoded frame reports,
    // so the same code held up reports again and again.
    virtual void onQrCodeDecoded(const QString &text) = 0;
};
