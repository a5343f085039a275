// SPDX-License-Identifier: MIT
#include "data/services/signaling/network_device_discovery.h"

#include "domain/errors/socket_error.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>

QList<NetworkDevicePtr> NetworkDeviceDiscovery::discover()
{
    QList<Interface> interfaces;
    for (const QNetworkInterface &networkInterface : QNetworkInterface::allInterfaces()) {
        Interface entry { networkInterface.name(), {} };
        for (const QNetworkAddressEntry &addressEntry : networkInterface.addressEntries()) {
            const QHostAddress ip = addressEntry.ip();
            if (ip.isLoopback() || ip.isLinkLocal())
                continue;
            entry.addresses.append(ip.toString());
        }
        interfaces.append(entry);
    }
    QList<NetworkDevicePtr> devices = select(interfaces);
    if (devices.isEmpty())
        throw SocketError(QStringLiteral("No usable local network connection was found."));
    return devices;
}

QList<NetworkDevicePtr> NetworkDeviceDiscovery::select(const QList<Interface> &interfaces)
{
    QList<NetworkDevicePtr> devices;
    for (const Interface &networkInterface : interfaces) {
        if (isVirtualInterface(networkInterface.name))
            continue;
        for (const QString &address : networkInterface.addresses) {
            if (QHostAddress(address).isLoopback() || !isPrivateIPv4(address))
                continue;
            devices.append(
                NetworkDevice::create(networkInterface.name, address, isWirelessInterface(networkInterface.name)));
        }
    }
    // Stable, so the addresses of one interface keep the order listed.
    std::stable_sort(devices.begin(), devices.end(), [](const NetworkDevicePtr &a, const NetworkDevicePtr &b) {
        if (a->isWireless() != b->isWireless())
            return a->isWireless();
        return a->name() < b->name();
    });
    return devices;
}

bool NetworkDeviceDiscovery::isVirtualInterface(const QString &name)
{
    const QString lower = name.toLower();
    if (lower == u"lo")
        return true;
    static const QStringList prefixes = { "docker", "br-", "virbr", "veth", "tun", "tap", "tailscale", "zt" };
    return std::any_of(
        prefixes.begin(), prefixes.end(), [&](const QString &prefix) { return lower.startsWith(prefix); });
}

bool NetworkDeviceDiscovery::isPrivateIPv4(const QString &address)
{
    if (address.startsWith(u"192.168.") || address.startsWith(u"10."))
        return true;
    const QStringList parts = address.split(u'.');
    if (parts.size() < 2 || parts[0] != u"172")
        return false;
    bool ok = false;
    const int second = parts[1].toInt(&ok);
    return ok && second >= 16 && second <= 31;
}

bool NetworkDeviceDiscovery::isWirelessInterface(const QString &name)
{
    const QString lower = name.toLower();
    return lower.startsWith(u"wl") || lower.contains(u"wifi") || lower.contains(u"wi-fi");
}
