// SPDX-License-Identifier: MIT
// The USB link operations of a build without a native USB half: its phones
// send from their browsers, so this build cannot send over USB itself.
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

TEST(UsbBridgeLinkTest, SendingFailsWithASentenceThatPointsToWiFi)
{
    UsbBridgeService bridge;
    EXPECT_EQ(failureOf(bridge.startSender(QStringLiteral("1080p30"), QStringLiteral("auto"), false, true)),
        QStringLiteral("USB sending is available on Android. From a computer, send over Wi-Fi: scan the receiver's "
                       "code."));
}

TEST(UsbBridgeLinkTest, LinkControlsCompleteAtOnce)
{
    UsbBridgeService bridge;
    EXPECT_TRUE(bridge.setVideoGravity(true).isReady());
    EXPECT_TRUE(bridge.stop().isReady());
    EXPECT_TRUE(bridge.requestLinkQuality(QStringLiteral("720p30")).isReady());
}

} // namespace
