// SPDX-License-Identifier: MIT
#include "data/services/signaling/network_device_discovery.h"
#include "domain/errors/socket_error.h"
#include "support/network_namespace.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace {

// Real discovery on a host whose only interfaces are lo and a wlan0 with a
// private address, as a laptop on a home Wi-Fi would be.
TEST(NetworkDeviceDiscoveryNamespaceTest, FindsTheWifiInterfaceOfAFreshHost)
{
    if (const auto reason = NetworkNamespacePair::unavailableReason())
        GTEST_SKIP() << "needs network namespaces: " << reason->toStdString();
    std::optional<NetworkNamespacePair> hosts;
    try {
        hosts.emplace(NetworkNamespacePair::Side { "wlan0", "192.168.77.2/24" },
            NetworkNamespacePair::Side { "eth0", "192.168.77.3/24" });
    } catch (const std::runtime_error &error) {
        GTEST_SKIP() << "could not create network namespaces: " << error.what();
    }
    // A container bridge on the same host must stay out of the list.
    ASSERT_EQ(NetworkNamespacePair::run(hosts->firstName(), "ip", { "link", "add", "docker0", "type", "bridge" }), 0);
    ASSERT_EQ(
        NetworkNamespacePair::run(hosts->firstName(), "ip", { "address", "add", "172.17.0.1/16", "dev", "docker0" }),
        0);

    QList<NetworkDevicePtr> devices;
    QString failure;
    ASSERT_TRUE(NetworkNamespacePair::runInside(hosts->firstName(), [&] {
        try {
            devices = NetworkDeviceDiscovery::discover();
        } catch (const SocketError &error) {
            failure = error.text();
        }
    }));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0]->name(), QStringLiteral("wlan0"));
    EXPECT_EQ(devices[0]->address(), QStringLiteral("192.168.77.2"));
    EXPECT_TRUE(devices[0]->isWireless());

    // With its one interface gone, the host has nothing to offer.
    ASSERT_EQ(NetworkNamespacePair::run(hosts->firstName(), "ip", { "address", "flush", "dev", "wlan0" }), 0);
    ASSERT_TRUE(NetworkNamespacePair::runInside(hosts->firstName(), [&] {
        try {
            devices = NetworkDeviceDiscovery::discover();
        } catch (const SocketError &error) {
            failure = error.text();
        }
    }));
    EXPECT_EQ(failure, QStringLiteral("No usable local network connection was found."));
}

} // namespace
