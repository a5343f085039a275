// SPDX-License-Identifier: MIT
// The usb_video channel: what each report of the native USB half turns into.
#include "data/services/usb/usb_bridge_listener.h"
#include "data/services/usb/usb_bridge_service.h"
#include "domain/models/pairing_info.h"

#include "support/qt_printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

QString show(const std::optional<int> &value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}
QString show(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("-");
}

// Every report written down as one line.
class UsbReportLog : public UsbBridgeListener {
public:
    // The phone list is the bridge's own report, not the native half's.
    void onUsbDevicesChanged(const QList<UsbDevicePtr> &, const QString &) override { }
    void onUsbConnected(std::optional<int> width, std::optional<int> height, std::optional<int> frameRate,
        std::optional<QString> orientation) override
    {
        calls << QStringLiteral("connected %1 %2 %3 %4")
                     .arg(show(width), show(height), show(frameRate), show(orientation));
    }
    void onUsbDisconnected(const QString &message) override { calls << QStringLiteral("disconnected ") + message; }
    void onUsbQualityRequested(const QString &id) override { calls << QStringLiteral("quality ") + id; }
    void onUsbOrientationRequested(const QString &mode) override { calls << QStringLiteral("orientation ") + mode; }
    void onUsbSourceRotation(int degrees) override { calls << QStringLiteral("rotation %1").arg(degrees); }
    void onUsbPairingRequested(const PairingInfo &pairing) override
    {
        calls << QStringLiteral("pairing %1:%2 %3").arg(pairing.host()).arg(pairing.port()).arg(pairing.token());
    }
    void onUsbSenderFailed(const QString &message) override { calls << QStringLiteral("senderFailed ") + message; }
    void onUsbCapabilities(int mask) override { calls << QStringLiteral("capabilities %1").arg(mask); }
    void onUsbStopRequested() override
    {
        if (stopFailure)
            throw std::runtime_error(stopFailure);
        calls << QStringLiteral("stop");
    }

    QStringList calls;
    const char *stopFailure = nullptr;
};

class UsbNativeCallTest : public testing::Test {
protected:
    void SetUp() override { bridge.setListener(&reports); }

    UsbReportLog reports;
    UsbBridgeService bridge;
    QStringList &calls = reports.calls;
};

struct CallCase {
    const char *name;
    QString method;
    QVariant arguments;
    QStringList expectedCalls; // empty: no callback runs
};

const QString usbLink
    = QStringLiteral("kestrova://connect?host=127.0.0.1&port=27383&token=abcdefghijkmnpqrstuvwxyz&transport=usb");

// Calls that are answered with success, with and without their arguments.
const std::vector<CallCase> answeredCases {
    { "connected with every value", "connected",
        QVariantMap { { "width", 1920 }, { "height", 1080 }, { "textureId", 7 }, { "frameRate", 60 },
            { "orientation", "portrait" } },
        { "connected 1920 1080 60 portrait" } },
    // The standard codec hands large integers over as 64-bit values.
    { "connected with 64-bit integers", "connected",
        QVariantMap { { "width", qlonglong(1280) }, { "height", qlonglong(720) }, { "frameRate", qlonglong(30) } },
        { "connected 1280 720 30 -" } },
    { "connected without arguments", "connected", QVariant(), { "connected - - - -" } },
    { "connected with null values", "connected",
        QVariantMap { { "width", QVariant::fromValue(nullptr) }, { "orientation", QVariant::fromValue(nullptr) } },
        { "connected - - - -" } },
    { "disconnected with a message", "disconnected", QVariantMap { { "message", "Cable pulled." } },
        { "disconnected Cable pulled." } },
    { "disconnected without a message", "disconnected", QVariantMap {}, { "disconnected USB camera disconnected." } },
    { "disconnected without arguments", "disconnected", QVariant(), { "disconnected USB camera disconnected." } },
    { "disconnected with an empty message", "disconnected", QVariantMap { { "message", "" } },
        { "disconnected USB camera disconnected." } },
    { "requestQuality", "requestQuality", QVariantMap { { "quality", "720p30" } }, { "quality 720p30" } },
    { "requestQuality without a quality", "requestQuality", QVariantMap {}, {} },
    { "requestOrientation", "requestOrientation", QVariantMap { { "orientation", "landscape" } },
        { "orientation landscape" } },
    { "requestOrientation without an orientation", "requestOrientation", QVariant(), {} },
    { "senderFailed with a message", "senderFailed", QVariantMap { { "message", "Encoder lost." } },
        { "senderFailed Encoder lost." } },
    { "senderFailed without a message", "senderFailed", QVariantMap {},
        { "senderFailed The USB video stream stopped." } },
    { "stopRequested", "stopRequested", QVariant(), { "stop" } },
    { "stopRequested ignores arguments", "stopRequested", QVariantList { 1, 2 }, { "stop" } },
    { "capabilities", "capabilities", QVariantMap { { "profileMask", 5 } }, { "capabilities 5" } },
    { "capabilities without a mask", "capabilities", QVariantMap {}, {} },
    { "sourceRotation keeps any value", "sourceRotation", QVariantMap { { "rotation", -270 } }, { "rotation -270" } },
    { "sourceRotation without a rotation", "sourceRotation", QVariantMap {}, {} },
    { "startUsbPairing", "startUsbPairing", QVariantMap { { "uri", usbLink } },
        { "pairing 127.0.0.1:27383 abcdefghijkmnpqrstuvwxyz" } },
    { "startUsbPairing with a foreign link", "startUsbPairing", QVariantMap { { "uri", "https://example.org/x" } },
        {} },
    { "startUsbPairing with an incomplete link", "startUsbPairing",
        QVariantMap { { "uri", "kestrova://connect?host=127.0.0.1" } }, {} },
    { "startUsbPairing with text that is no link", "startUsbPairing", QVariantMap { { "uri", "::not a link::" } }, {} },
    { "startUsbPairing without a link", "startUsbPairing", QVariantMap {}, {} },
    { "an unknown method", "somethingNew", QVariantMap { { "width", "any" } }, {} },
    { "a name differing in case", "Connected", QVariantMap { { "width", 1 } }, {} },
};

// Calls whose arguments have the wrong type: answered with an error, nothing runs.
const std::vector<CallCase> rejectedCases {
    { "width as text", "connected", QVariantMap { { "width", "1920" }, { "height", 1080 } }, {} },
    { "frame rate as a real", "connected", QVariantMap { { "width", 1920 }, { "frameRate", 29.97 } }, {} },
    { "orientation as a number", "connected", QVariantMap { { "orientation", 90 } }, {} },
    { "width beyond int", "connected", QVariantMap { { "width", qlonglong(1) << 40 } }, {} },
    { "arguments as a list", "connected", QVariantList { 1920, 1080 }, {} },
    { "message as a number", "disconnected", QVariantMap { { "message", 3 } }, {} },
    { "quality as a number", "requestQuality", QVariantMap { { "quality", 720 } }, {} },
    { "orientation as a bool", "requestOrientation", QVariantMap { { "orientation", true } }, {} },
    { "message as a list", "senderFailed", QVariantMap { { "message", QVariantList { "x" } } }, {} },
    { "mask as text", "capabilities", QVariantMap { { "profileMask", "15" } }, {} },
    { "rotation as a bool", "sourceRotation", QVariantMap { { "rotation", true } }, {} },
    { "rotation as a real", "sourceRotation", QVariantMap { { "rotation", 90.0 } }, {} },
    { "uri as bytes", "startUsbPairing", QVariantMap { { "uri", QByteArray("kestrova://connect") } }, {} },
};

TEST_F(UsbNativeCallTest, AnswersEveryTableMethodWithSuccess)
{
    for (const CallCase &call : answeredCases) {
        SCOPED_TRACE(call.name);
        calls.clear();
        const UsbNativeReply reply = bridge.handleNativeCall(call.method, call.arguments);
        EXPECT_TRUE(reply.isSuccess());
        EXPECT_FALSE(reply.value.isValid());
        EXPECT_EQ(calls, call.expectedCalls);
    }
}

TEST_F(UsbNativeCallTest, RejectsWrongTypedArgumentsWithoutActing)
{
    bridge.handleNativeCall(QStringLiteral("connected"), QVariantMap { { "textureId", 3 } });
    for (const CallCase &call : rejectedCases) {
        SCOPED_TRACE(call.name);
        calls.clear();
        const UsbNativeReply reply = bridge.handleNativeCall(call.method, call.arguments);
        EXPECT_FALSE(reply.isSuccess());
        EXPECT_EQ(reply.code, QStringLiteral("bad_arguments"));
        EXPECT_FALSE(reply.message.isEmpty());
        EXPECT_THAT(calls, IsEmpty());
        // A rejected report leaves the texture as it was.
        EXPECT_EQ(bridge.usbTextureId(), 3);
    }
}

TEST_F(UsbNativeCallTest, TextureFollowsConnectedAndDisconnected)
{
    EXPECT_EQ(bridge.usbTextureId(), std::nullopt);
    bridge.handleNativeCall(QStringLiteral("connected"), QVariantMap { { "textureId", 42 } });
    EXPECT_EQ(bridge.usbTextureId(), 42);
    bridge.handleNativeCall(QStringLiteral("requestQuality"), QVariantMap { { "quality", "480p30" } });
    EXPECT_EQ(bridge.usbTextureId(), 42);
    bridge.handleNativeCall(QStringLiteral("disconnected"), QVariant());
    EXPECT_EQ(bridge.usbTextureId(), std::nullopt);
    bridge.handleNativeCall(QStringLiteral("connected"), QVariantMap { { "textureId", 9 } });
    // A later report without a texture means there is none any more.
    bridge.handleNativeCall(QStringLiteral("connected"), QVariantMap { { "width", 640 } });
    EXPECT_EQ(bridge.usbTextureId(), std::nullopt);
}

TEST_F(UsbNativeCallTest, TwoPairingReportsReachTheControllerTwice)
{
    bridge.handleNativeCall(QStringLiteral("startUsbPairing"), QVariantMap { { "uri", usbLink } });
    bridge.handleNativeCall(QStringLiteral("startUsbPairing"),
        QVariantMap {
            { "uri", QStringLiteral("kestrova://connect?host=10.0.0.2&port=8090&token=23456789abcdefghijkmnpqr") } });
    EXPECT_THAT(calls,
        ElementsAre(
            "pairing 127.0.0.1:27383 abcdefghijkmnpqrstuvwxyz", "pairing 10.0.0.2:8090 23456789abcdefghijkmnpqr"));
}

TEST(UsbNativeCallWithoutListenerTest, AnswersEveryCallWithSuccess)
{
    UsbBridgeService bridge;
    for (const CallCase &call : answeredCases) {
        SCOPED_TRACE(call.name);
        EXPECT_TRUE(bridge.handleNativeCall(call.method, call.arguments).isSuccess());
    }
    EXPECT_EQ(bridge.usbTextureId(), std::nullopt);
}

TEST_F(UsbNativeCallTest, AFailingHandlerStillGetsOneErrorAnswer)
{
    reports.stopFailure = "teardown failed";
    const UsbNativeReply reply = bridge.handleNativeCall(QStringLiteral("stopRequested"), QVariant());
    EXPECT_FALSE(reply.isSuccess());
    EXPECT_EQ(reply.message, QStringLiteral("teardown failed"));
}

} // namespace
