// SPDX-License-Identifier: MIT
// The USB link operations of a build without a native USB half.
#include "data/services/usb/usb_bridge_service.h"
#include "domain/errors/usb_bridge_exception.h"

#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace {

template <typename T> QString failureOf(QCoro::Task<T> task)
{
    // Failing "at once" means before any event loop turn.
    EXPECT_TRUE(task.isReady());
    try {
        waitForTask(std::move(task));
    } catch (const UsbBridgeException &error) {
        return error.message();
    }
    return QString();
}

TEST(UsbBridgeLinkTest, ReceivingAndSendingFailWithASentenceForTheUser)
{
    UsbBridgeService bridge;
    EXPECT_EQ(failureOf(bridge.startReceiver(UsbDevice::create(QStringLiteral("R5CT"), QStringLiteral("Pixel_7")))),
        QStringLiteral("USB receiving is unavailable on this platform."));
    EXPECT_EQ(
        failureOf(bridge.startReceiver(nullptr)), QStringLiteral("USB receiving is unavailable on this platform."));
    EXPECT_EQ(failureOf(bridge.startSender(QStringLiteral("1080p30"), QStringLiteral("auto"), false, true)),
        QStringLiteral("USB sending is available on Android."));
}

TEST(UsbBridgeLinkTest, LinkControlsCompleteAtOnce)
{
    UsbBridgeService bridge;
    EXPECT_TRUE(bridge.setVideoGravity(true).isReady());
    EXPECT_TRUE(bridge.stop().isReady());
    EXPECT_TRUE(bridge.requestLinkQuality(QStringLiteral("720p30")).isReady());
}

} // namespace
