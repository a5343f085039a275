// SPDX-License-Identifier: MIT
#include "data/services/signaling/network_device_discovery.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using Interface = NetworkDeviceDiscovery::Interface;

// Turns each device into one line of name, address and kind, so a single list comparison covers
// the fields and the order, and a failure prints readable text.
QStringList describe(const QList<NetworkDevicePtr> &devices)
{
    QStringList out;
    for (const NetworkDevicePtr &device : devices)
        out << device->name() + u' ' + device->address()
                + (device->isWireless() ? QStringLiteral(" wifi") : QStringLiteral(" wired"));
    return out;
}

TEST(NetworkDeviceDiscoveryTest, OffersOnlyPrivateAddressesOfRealInterfacesWifiFirst)
{
    const QList<Interface> interfaces = {
        { "eth0", { "10.0.0.5", "172.32.0.5" } }, // 172.32 is outside 172.16/12
        { "lo", { "127.0.0.1" } }, { "docker0", { "172.17.0.1" } }, { "tailscale0", { "100.64.0.1" } },
        { "wlan0", { "192.168.1.20", "192.168.1.21" } }, // one entry per address, in order
        { "enp3s0", { "172.16.4.2", "172.31.0.1", "8.8.8.8", "fd00::1" } }, { "Wi-Fi 2", { "10.1.1.1" } },
        { "veth12ab", { "10.200.0.1" } }, { "eth1", { "127.0.0.2" } }, // a loopback address on a real interface
    };
    EXPECT_EQ(describe(NetworkDeviceDiscovery::select(interfaces)),
        QStringList({ "Wi-Fi 2 10.1.1.1 wifi", "wlan0 192.168.1.20 wifi", "wlan0 192.168.1.21 wifi",
            "enp3s0 172.16.4.2 wired", "enp3s0 172.31.0.1 wired", "eth0 10.0.0.5 wired" }));
}

TEST(NetworkDeviceDiscoveryTest, VirtualInterfaceNames)
{
    // Case does not matter, and the longer names match by how they begin.
    for (const char *name : { "lo", "LO", "docker0", "br-1a2b", "virbr0", "veth0", "tun0", "tap1", "tailscale0",
             "zt3jn5", "Docker_Desktop" })
        EXPECT_TRUE(NetworkDeviceDiscovery::isVirtualInterface(name)) << name;
    // lo counts only as the whole name, so lo1 is real, and bridge0 lacks the hyphen of br-1a2b.
    for (const char *name : { "eth0", "wlan0", "enp3s0", "lo1", "bridge0", "wlp2s0", "Ethernet" })
        EXPECT_FALSE(NetworkDeviceDiscovery::isVirtualInterface(name)) << name;
}

TEST(NetworkDeviceDiscoveryTest, PrivateIPv4Texts)
{
    // The check looks at the leading parts of the text and does not validate a full address, so
    // "10." and "172.20" pass.
    for (const char *address : { "192.168.0.1", "10.0.0.5", "10.", "172.16.0.1", "172.31.255.255", "172.20" })
        EXPECT_TRUE(NetworkDeviceDiscovery::isPrivateIPv4(address)) << address;
    // After 172 the second part must be a number from 16 to 31, so 15, 32, x and a missing part
    // all fail. 1172.16.0.1 shows that the match has to begin at the first character.
    for (const char *address : { "172.15.0.1", "172.32.0.5", "172", "172.x.0.1", "100.64.0.1", "192.169.0.1",
             "11.0.0.1", "8.8.8.8", "fe80::1", "", "1172.16.0.1" })
        EXPECT_FALSE(NetworkDeviceDiscovery::isPrivateIPv4(address)) << address;
}

TEST(NetworkDeviceDiscoveryTest, WirelessNames)
{
    // wifi may stand anywhere in the name, as in my-wifi.
    for (const char *name : { "wlan0", "wlp2s0", "WLAN", "Wi-Fi", "my-wifi", "WiFi 2" })
        EXPECT_TRUE(NetworkDeviceDiscovery::isWirelessInterface(name)) << name;
    // owl0 has wl inside it, which is not enough: those letters count only at the start.
    for (const char *name : { "eth0", "enp3s0", "Ethernet", "owl0" })
        EXPECT_FALSE(NetworkDeviceDiscovery::isWirelessInterface(name)) << name;
}

} // namespace
