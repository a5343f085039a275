// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>

class UsbDevice;
// Same identity rule as NetworkDevicePtr: one instance is one device.
using UsbDevicePtr = std::shared_ptr<const UsbDevice>;

// One authorised Android device as ADB lists it.
class UsbDevice {
public:
    static UsbDevicePtr create(QString serial, QString model)
    {
        return UsbDevicePtr(new UsbDevice(std::move(serial), std::move(model)));
    }

    UsbDevice(const UsbDevice &) = delete;
    UsbDevice &operator=(const UsbDevice &) = delete;

    const QString &serial() const { return m_serial; }
    const QString &model() const { return m_model; }

private:
    UsbDevice(QString serial, QString model) : m_serial(std::move(serial)), m_model(std::move(model)) { }

    QString m_serial;
    QString m_model;
};
