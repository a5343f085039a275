// SPDX-License-Identifier: MIT
#include "data/services/usb/adb_device_list.h"

#include "domain/errors/usb_bridge_exception.h"

#include <QRegularExpression>

namespace {

// Turns an ADB listing into devices by matching it line by line, and searches the whole output for
// known trouble words only when no line matched. One ready phone therefore hides the trouble of
// the others.
const QString notAuthorized = QStringLiteral(
    "The Android device has not authorized this computer. Unlock the phone and accept the USB debugging prompt.");
const QString cannotOpenDevice = QStringLiteral("ADB can see the USB device but cannot open it. Connect the package "
                                                "raw-USB permission or install the distribution Android udev rules.");
const QString deviceOffline
    = QStringLiteral("The Android device is offline. Reconnect the cable and authorize USB debugging again.");

} // namespace

QList<UsbDevicePtr> AdbDeviceList::parse(const QString &standardOutput, const QString &standardError)
{
    // One line per phone: the serial, its state, then key:value fields, e.g.
    // "R5CT1234  device usb:1-1 product:p model:Pixel_7 device:d transport_id:1".
    static const QRegularExpression devicePattern(QStringLiteral(R"(^(\S+)\s+device\s+.*\bmodel:(\S+))"));
    QList<UsbDevicePtr> devices;
    const QStringList lines = standardOutput.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // The state must be the whole word "device": the example above yields R5CT1234 and
        // Pixel_7, while "R5CT1234 unauthorized usb:1-1" does not match. Trimming also drops the
        // carriage return of a Windows line end.
        const QRegularExpressionMatch match = devicePattern.match(line.trimmed());
        if (match.hasMatch())
            devices.append(UsbDevice::create(match.captured(1), match.captured(2)));
    }
    if (!devices.isEmpty())
        return devices;

    // No usable phone: tell the user why, when ADB's output says so.
    const QString output = (standardOutput + QLatin1Char('\n') + standardError).toLower();
    // The text was lower-cased, so these words must be too. The order decides when several apply:
    // one unauthorized and one offline phone give the authorization message.
    if (output.contains(QLatin1String("unauthorized")))
        throw UsbBridgeException(notAuthorized);
    if (output.contains(QLatin1String("no permissions")) || output.contains(QLatin1String("permission denied")))
        throw UsbBridgeException(cannotOpenDevice);
    if (output.contains(QLatin1String("offline")))
        throw UsbBridgeException(deviceOffline);
    // Empty here: no usable phone and no known reason, which is not an error.
    return devices;
}
