// SPDX-License-Identifier: MIT
#include "data/platform/messenger.h"
#include "data/platform/missing_plugin_exception.h"
#include "data/services/virtual_camera_service.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "virtual_camera_host_handler.h"
#include "virtual_microphone_component.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

QCoro::Task<MethodReply> replyWith(MethodReply reply)
{
    co_return reply;
}

class VirtualCameraChannelTest : public testing::Test {
protected:
    void SetUp() override { VirtualCameraHostHandler::install(messenger); }

    MethodReply send(const QString &method, QVariant arguments = {})
    {
        return waitForTask(messenger.send(VirtualCameraService::channelName, MethodCall(method, std::move(arguments))));
    }

    Messenger messenger;
    VirtualCameraService service { messenger };
};

TEST_F(VirtualCameraChannelTest, TheHostReportsTheCameraAsUnavailableWithItsSentence)
{
    EXPECT_TRUE(waitForTask(service.isSupported()));
    const QVariantMap status = waitForTask(service.getStatus());
    EXPECT_EQ(status, VirtualCameraHostHandler::statusMap());
    EXPECT_EQ(status.value(QStringLiteral("available")), false);
    EXPECT_EQ(status.value(QStringLiteral("installed")), false);
    EXPECT_EQ(status.value(QStringLiteral("enabled")), false);
    EXPECT_TRUE(status.value(QStringLiteral("message")).toString().startsWith(QStringLiteral("The Linux receiver")));
    // Switching on cannot succeed, and switching off reports off as well.
    EXPECT_FALSE(waitForTask(service.setEnabled(true)));
    EXPECT_FALSE(waitForTask(service.setEnabled(false)));
}

TEST_F(VirtualCameraChannelTest, TheHostAnswersEachOfItsMethodsAndNoOther)
{
    for (const QString &method : { QStringLiteral("getStatus"), QStringLiteral("enable"), QStringLiteral("disable") }) {
        const MethodReply reply = send(method);
        ASSERT_TRUE(reply.isSuccess()) << method.toStdString();
        EXPECT_EQ(reply.value().toMap(), VirtualCameraHostHandler::statusMap());
    }
    // Rotation and mirror are accepted whatever their argument.
    for (const QVariant &argument :
        { QVariant(), QVariant(QVariantMap { { QStringLiteral("rotation"), 90 } }), QVariant(QStringLiteral("x")) }) {
        EXPECT_TRUE(send(QStringLiteral("setRotation"), argument).isSuccess());
        EXPECT_TRUE(send(QStringLiteral("setMirror"), argument).isSuccess());
    }
    EXPECT_FALSE(send(QStringLiteral("setRotation")).value().isValid());
    for (const QString &method : { QStringLiteral("GetStatus"), QStringLiteral("ENABLE"), QStringLiteral("setmirror"),
             QStringLiteral("startStream") })
        EXPECT_EQ(send(method).kind(), MethodReply::Kind::notImplemented) << method.toStdString();
}

// A microphone that is on only while asked to be, as a host with PipeWire.
class SwitchedMicrophone : public VirtualMicrophoneComponent {
public:
    QVariantMap status() override
    {
        return { { QStringLiteral("available"), true }, { QStringLiteral("enabled"), on },
            { QStringLiteral("message"), QStringLiteral("words") } };
    }
    void enable() override { on = true; }
    void disable() override { on = false; }
    bool on = false;
};

TEST_F(VirtualCameraChannelTest, TheMicrophoneIsSwitchedOnTheSameChannelAndMissingItSaysWhy)
{
    const QVariantMap missing = waitForTask(service.getMicrophoneStatus());
    EXPECT_EQ(missing, VirtualCameraHostHandler::microphoneStatusMap());
    EXPECT_FALSE(missing.value(QStringLiteral("message")).toString().isEmpty());
    EXPECT_FALSE(waitForTask(service.setMicrophoneEnabled(true)));

    SwitchedMicrophone microphone;
    VirtualCameraHostHandler::install(messenger, nullptr, &microphone);
    EXPECT_TRUE(waitForTask(service.setMicrophoneEnabled(true)));
    EXPECT_TRUE(microphone.on);
    EXPECT_EQ(waitForTask(service.getMicrophoneStatus()).value(QStringLiteral("enabled")), true);
    EXPECT_FALSE(waitForTask(service.setMicrophoneEnabled(false)));
    EXPECT_FALSE(microphone.on);
    // The camera's switch leaves the microphone alone.
    waitForTask(service.setEnabled(true));
    EXPECT_FALSE(microphone.on);
    VirtualCameraHostHandler::install(messenger);
}

TEST_F(VirtualCameraChannelTest, DisablingTwiceIsHarmless)
{
    EXPECT_TRUE(send(QStringLiteral("disable")).isSuccess());
    EXPECT_TRUE(send(QStringLiteral("disable")).isSuccess());
}

TEST_F(VirtualCameraChannelTest, RotationAndMirrorReachTheHost)
{
    QList<MethodCall> calls;
    messenger.setHandler(VirtualCameraService::channelName, [&calls](MethodCall call) -> QCoro::Task<MethodReply> {
        calls.append(call);
        co_return VirtualCameraHostHandler::handle(call);
    });
    waitForTask(service.setRotation(270));
    waitForTask(service.setMirror(true));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].method(), QStringLiteral("setRotation"));
    EXPECT_EQ(calls[0].arguments().toMap(), (QVariantMap { { QStringLiteral("rotation"), 270 } }));
    EXPECT_EQ(calls[1].method(), QStringLiteral("setMirror"));
    EXPECT_EQ(calls[1].arguments().toMap(), (QVariantMap { { QStringLiteral("mirror"), true } }));
}

TEST_F(VirtualCameraChannelTest, WithoutAHostStatusIsUnavailableAndDisplayUpdatesRaise)
{
    VirtualCameraHostHandler::uninstall(messenger);
    const QVariantMap unavailable { { QStringLiteral("enabled"), false }, { QStringLiteral("available"), false } };
    EXPECT_EQ(waitForTask(service.getStatus()), unavailable);
    EXPECT_FALSE(waitForTask(service.setEnabled(true)));
    EXPECT_THROW(waitForTask(service.setRotation(90)), MissingPluginException);
    EXPECT_THROW(waitForTask(service.setMirror(true)), MissingPluginException);
}

QCoro::Task<MethodReply> throwWhileAnswering(MethodCall)
{
    throw std::runtime_error("component crashed");
    co_return MethodReply::success();
}

TEST_F(VirtualCameraChannelTest, AnErringHostReadsAsUnavailableAndItsDisplayErrorsAreIgnored)
{
    // An error reply, and a handler that fails while answering, which the
    // messenger turns into one.
    const QList<MethodCallHandler> erring {
        [](MethodCall) { return replyWith(MethodReply::error(QStringLiteral("busy"), QStringLiteral("Camera busy"))); },
        throwWhileAnswering,
    };
    const QVariantMap unavailable { { QStringLiteral("enabled"), false }, { QStringLiteral("available"), false } };
    for (const MethodCallHandler &handler : erring) {
        messenger.setHandler(VirtualCameraService::channelName, handler);
        EXPECT_EQ(waitForTask(service.getStatus()), unavailable);
        EXPECT_FALSE(waitForTask(service.setEnabled(true)));
        EXPECT_NO_THROW(waitForTask(service.setRotation(90)));
        EXPECT_NO_THROW(waitForTask(service.setMirror(false)));
    }
}

TEST_F(VirtualCameraChannelTest, RepliesOfOtherShapesAreReadCautiously)
{
    struct Case {
        const char *name;
        QVariant reply;
        bool enabled;
    };
    const QList<Case> cases {
        { "null", QVariant(), false },
        { "not a map", QVariant(true), false },
        { "enabled as text", QVariantMap { { QStringLiteral("enabled"), QStringLiteral("true") } }, false },
        { "enabled", QVariantMap { { QStringLiteral("enabled"), true } }, true },
    };
    for (const Case &c : cases) {
        messenger.setHandler(
            VirtualCameraService::channelName, [&c](MethodCall) { return replyWith(MethodReply::success(c.reply)); });
        EXPECT_EQ(waitForTask(service.setEnabled(true)), c.enabled) << c.name;
    }
    // A host that answers the status with nothing is there but says nothing.
    messenger.setHandler(
        VirtualCameraService::channelName, [](MethodCall) { return replyWith(MethodReply::success()); });
    EXPECT_EQ(waitForTask(service.getStatus()),
        (QVariantMap { { QStringLiteral("enabled"), false }, { QStringLiteral("available"), true } }));
}

} // namespace
