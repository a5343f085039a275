// SPDX-License-Identifier: MIT
#include "domain/errors/network_exception.h"
#include "domain/errors/usb_bridge_exception.h"
#include "domain/models/link_statuses.h"
#include "domain/models/link_transport.h"
#include "domain/models/network_device.h"
#include "domain/models/usb_device.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkEnums, NamesRoundTripAndUnknownNamesAreAbsent)
{
    for (LinkRole role : { LinkRole::camera, LinkRole::receiver })
        EXPECT_EQ(linkRoleFromName(linkRoleName(role)), role);
    for (LinkTransport transport : { LinkTransport::wifi, LinkTransport::usb })
        EXPECT_EQ(linkTransportFromName(linkTransportName(transport)), transport);
    for (LinkPhase phase : { LinkPhase::idle, LinkPhase::preparing, LinkPhase::waiting, LinkPhase::connecting,
             LinkPhase::connected, LinkPhase::failed })
        EXPECT_EQ(linkPhaseFromName(linkPhaseName(phase)), phase);

    EXPECT_EQ(linkTransportName(LinkTransport::wifi), QStringLiteral("wifi"));
    EXPECT_EQ(linkRoleName(LinkRole::receiver), QStringLiteral("receiver"));
    EXPECT_EQ(linkTransportFromName(u"USB"), std::nullopt);
    EXPECT_EQ(linkRoleFromName(u""), std::nullopt);
}

TEST(LinkStatus, IdleStatusHasNoRoleAndNoError)
{
    EXPECT_EQ(LinkStatuses::ready.role(), std::nullopt);
    EXPECT_EQ(LinkStatuses::ready.phase(), LinkPhase::idle);
    EXPECT_EQ(LinkStatuses::ready.message(), QStringLiteral("Ready"));
    EXPECT_EQ(LinkStatuses::ready.error(), std::nullopt);
}

TEST(LinkStatus, ProblemStatusesCarryTheirCodes)
{
    EXPECT_EQ(LinkStatuses::cameraPermissionDenied.error(), QStringLiteral("permission_denied"));
    EXPECT_EQ(LinkStatuses::cameraSendDisabled.error(), QStringLiteral("send_video_disabled"));
    EXPECT_EQ(LinkStatuses::cameraSendDisabled.phase(), LinkPhase::failed);
    // Same text, two roles: the USB live statuses differ only by role.
    EXPECT_EQ(LinkStatuses::cameraLiveUsb.message(), LinkStatuses::receiverLiveUsb.message());
    EXPECT_NE(LinkStatuses::cameraLiveUsb, LinkStatuses::receiverLiveUsb);
}

TEST(LinkErrors, TextForms)
{
    EXPECT_EQ(NetworkException().text(), QStringLiteral("Local network connection lost"));
    EXPECT_STREQ(NetworkException().what(), "Local network connection lost");
    const UsbBridgeException usb(QStringLiteral("ADB is not installed."));
    EXPECT_EQ(usb.text(), QStringLiteral("ADB is not installed."));
    EXPECT_EQ(usb.message(), usb.text());
}

TEST(DeviceRecords, AreTheSameDeviceOnlyWhenTheSameInstance)
{
    const NetworkDevicePtr a = NetworkDevice::create(QStringLiteral("wlan0"), QStringLiteral("192.168.1.2"), true);
    const NetworkDevicePtr b = NetworkDevice::create(QStringLiteral("wlan0"), QStringLiteral("192.168.1.2"), true);
    const NetworkDevicePtr sameAsA = a;
    EXPECT_NE(a, b);
    EXPECT_EQ(a, sameAsA);

    const UsbDevicePtr phone = UsbDevice::create(QStringLiteral("R58M"), QStringLiteral("Pixel_7"));
    EXPECT_NE(phone, UsbDevice::create(QStringLiteral("R58M"), QStringLiteral("Pixel_7")));
    EXPECT_EQ(phone->model(), QStringLiteral("Pixel_7"));
}

} // namespace
