// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/network_device.h"

#include <QList>
#include <QString>

#include <optional>

// The interfaces a receiver may host on and the one it uses. Plain state and
// rules; discovering, saving and restarting are the controller's.
class NetworkDeviceChoice {
public:
    const QList<NetworkDevicePtr> &devices() const { return m_devices; }
    const NetworkDevicePtr &selected() const { return m_selected; }
    std::optional<QString> selectedAddress() const;

    // A fresh discovery: the preferred interface when it is there, else the first.
    void load(QList<NetworkDevicePtr> devices, const std::optional<QString> &preferred);
    // Answers whether the choice changed: the same name and address is none.
    bool select(NetworkDevicePtr device);

private:
    QList<NetworkDevicePtr> m_devices;
    NetworkDevicePtr m_selected;
};
