// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>

class NetworkDevice;
// Devices have identity, not value semantics: two records are the same device
// only when they are the same instance. Shared ownership makes that concrete:
// compare the pointers, never the fields.
using NetworkDevicePtr = std::shared_ptr<const NetworkDevice>;

// One usable local network interface, as found by discovery.
class NetworkDevice {
public:
    static NetworkDevicePtr create(QString name, QString address, bool isWireless)
    {
        return NetworkDevicePtr(new NetworkDevice(std::move(name), std::move(address), isWireless));
    }

    NetworkDevice(const NetworkDevice &) = delete;
    NetworkDevice &operator=(const NetworkDevice &) = delete;

    const QString &name() const { return m_name; }
    // The interface's private IPv4 address, dotted.
    const QString &address() const { return m_address; }
    bool isWireless() const { return m_isWireless; }

private:
    NetworkDevice(QString name, QString address, bool isWireless)
        : m_name(std::move(name)), m_address(std::move(address)), m_isWireless(isWireless)
    {
    }

    QString m_name;
    QString m_address;
    bool m_isWireless;
};
