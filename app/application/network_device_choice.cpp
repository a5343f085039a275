// SPDX-License-Identifier: MIT
#include "application/network_device_choice.h"

// Holds the discovered interfaces and the selected one, which is null until a load finds a device
// or one is selected.
std::optional<QString> NetworkDeviceChoice::selectedAddress() const
{
    return m_selected ? std::optional<QString>(m_selected->address()) : std::nullopt;
}

void NetworkDeviceChoice::load(QList<NetworkDevicePtr> devices, const std::optional<QString> &preferred)
{
    // An empty discovery clears the selection, even an earlier one.
    m_selected = devices.isEmpty() ? nullptr : devices.first();
    for (const NetworkDevicePtr &device : devices) {
        if (preferred && device->name() == *preferred) {
            m_selected = device;
            break;
        }
    }
    m_devices = std::move(devices);
}

bool NetworkDeviceChoice::select(NetworkDevicePtr device)
{
    // Both must match: the same interface with a new address counts as a change.
    if (!device
        || (m_selected && m_selected->name() == device->name() && m_selected->address() == device->address()))
        return false;
    m_selected = std::move(device);
    return true;
}
