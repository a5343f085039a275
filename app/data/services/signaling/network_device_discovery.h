// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/network_device.h"

#include <QList>
#include <QString>
#include <QStringList>

// Finds the local network addresses a camera could reach the receiver on:
// private IPv4 addresses of real interfaces, Wi-Fi first.
class NetworkDeviceDiscovery {
public:
    // One interface as the operating system lists it.
    struct Interface {
        QString name;
        // Addresses as text, in the order listed, loopback and link-local
        // ones already left out.
        QStringList addresses;
    };

    // Lists the machine's interfaces and applies `select`. Throws SocketError
    // "No usable local network connection was found." when nothing qualifies.
    static QList<NetworkDevicePtr> discover();

    // The selection and order rules, apart from the operating system: no
    // virtual interfaces, only private IPv4 addresses, one entry per address,
    // Wi-Fi entries first and then by interface name.
    static QList<NetworkDevicePtr> select(const QList<Interface> &interfaces);

    // Loopback, containers, bridges, VPN and tunnel interfaces: a phone on the
    // Wi-Fi cannot reach the receiver through them.
    static bool isVirtualInterface(const QString &name);
    // 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16, judged on the text.
    static bool isPrivateIPv4(const QString &address);
    // Judged on the name alone; the receiver's pairing panel labels entries
    // "Wi-Fi" or "Ethernet" by it.
    static bool isWirelessInterface(const QString &name);
};
