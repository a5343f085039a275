// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// What a QrCodeViewfinder reports, on the main thread.
class QrCodeViewfinderListener {
public:
    virtual ~QrCodeViewfinderListener() = default;
    virtual void onViewfinderStateChanged() = 0;
    // A QR code in view, with its text; reported for every frame that reads
    // it, so the listener decides what a repeat means.
    virtual void onQrCodeRead(const QString &text) = 0;
};
