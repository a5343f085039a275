// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/usb_device.h"

#include <QList>
#include <QString>

// Reads what `adb devices -l` printed: the phones ready for use, or, when
// there are none, why (an unauthorized, unopenable or offline phone), thrown
// as UsbBridgeException. ADB's output is another program's text: any line
// that does not have the expected shape is skipped.
class AdbDeviceList {
public:
    static QList<UsbDevicePtr> parse(const QString &standardOutput, const QString &standardError);
};
