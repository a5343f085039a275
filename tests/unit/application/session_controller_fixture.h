// SPDX-License-Identifier: MIT
#pragma once

// A session controller over a real settings file and the host's real
// virtual-camera handler, with the link services replaced by recorders, so
// tests see what the controller asks of each and in which order.
#include "application/session_controller.h"
#include "core/utils/completer.h"
#include "data/platform/keep_awake.h"
#include "data/platform/messenger.h"
#include "data/platform/platform_exception.h"
#include "data/platform/settings_error.h"
#include "data/platform/settings_store.h"
#include "data/services/fallback_image_service.h"
#include "data/services/local_signaling_service.h"
#include "data/services/usb_bridge_service.h"
#include "data/services/virtual_camera_service.h"
#include "data/services/webrtc_service.h"
#include "domain/errors/state_error.h"
#include "domain/errors/usb_bridge_exception.h"
#include "support/isolated_home.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "virtual_camera_host_handler.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class RecordingKeepAwake : public KeepAwake {
public:
    explicit RecordingKeepAwake(QStringList &log) : m_log(log) { }
    QCoro::Task<> enable() override
    {
        m_log.append(QStringLiteral("keepAwake.enable"));
        co_return;
    }
    QCoro::Task<> release() override
    {
        m_log.append(QStringLiteral("keepAwake.release"));
        co_return;
    }

private:
    QStringList &m_log;
};

class RecordingSignaling : public LocalSignalingService {
public:
    explicit RecordingSignaling(QStringList &log) : LocalSignalingService(0), m_log(log) { }
    QCoro::Task<void> close() override
    {
        m_log.append(QStringLiteral("signaling.close"));
        co_return;
    }

private:
    QStringList &m_log;
};

class RecordingWebRtc : public WebRtcService {
public:
    explicit RecordingWebRtc(QStringList &log) : m_log(log) { }
    QCoro::Task<> close() override
    {
        m_log.append(QStringLiteral("webRtc.close"));
        // A failing step must not keep the later ones from running.
        throw StateError(QStringLiteral("The peer is already gone."));
        co_return;
    }

private:
    QStringList &m_log;
};

// The real bridge, so reports arrive through its real channel handler; only
// the calls into the (absent) native half are recorded.
// The ADB listing is replaced by `phones`; the native USB halves that this
// build lacks can be switched on, so the controller's USB sessions run
// against a phone that answers like one.
class RecordingUsbBridge : public UsbBridgeService {
public:
    explicit RecordingUsbBridge(QStringList &log) : m_log(log) { }
    QCoro::Task<QList<UsbDevicePtr>> listDevices() override
    {
        m_log.append(QStringLiteral("usb.listDevices"));
        if (listingFailure)
            throw UsbBridgeException(*listingFailure);
        // QCoro moves from whatever co_return names, members included.
        QList<UsbDevicePtr> listed = phones;
        co_return listed;
    }
    QCoro::Task<UsbDevicePtr> startReceiver(UsbDevicePtr device) override
    {
        m_log.append(QStringLiteral("usb.startReceiver(%1)").arg(device ? device->serial() : QString()));
        if (!nativeReceiver)
            co_return co_await UsbBridgeService::startReceiver(std::move(device));
        // A native receiver takes the first phone when none was chosen.
        co_return device ? device : phones.value(0);
    }
    QCoro::Task<> startSender(
        QString qualityId, QString orientationMode, bool useFrontCamera, bool audioEnabled) override
    {
        m_log.append(
            QStringLiteral("usb.startSender(%1,%2,%3,%4)")
                .arg(qualityId, orientationMode, useFrontCamera ? QStringLiteral("front") : QStringLiteral("back"),
                    audioEnabled ? QStringLiteral("audio") : QStringLiteral("mute")));
        if (!nativeSender)
            co_return co_await UsbBridgeService::startSender(qualityId, orientationMode, useFrontCamera, audioEnabled);
        if (refusedProfiles.contains(qualityId))
            throw UsbBridgeException(QStringLiteral("The phone refused %1.").arg(qualityId));
    }
    QCoro::Task<> requestLinkQuality(QString qualityId) override
    {
        m_log.append(QStringLiteral("usb.requestLinkQuality(%1)").arg(qualityId));
        co_return;
    }
    QCoro::Task<> stopLink() override
    {
        m_log.append(QStringLiteral("usb.stopLink"));
        co_return;
    }
    QCoro::Task<> setVideoGravity(bool fill) override
    {
        m_log.append(
            QStringLiteral("usb.setVideoGravity(%1)").arg(fill ? QStringLiteral("fill") : QStringLiteral("fit")));
        co_return;
    }

    QList<UsbDevicePtr> phones;
    std::optional<QString> listingFailure;
    bool nativeReceiver = false;
    bool nativeSender = false;
    QStringList refusedProfiles;

private:
    QStringList &m_log;
};

// The real client; switching can be held open to let other things happen
// while the controller waits for the component's answer.
class GatedVirtualCamera : public VirtualCameraService {
public:
    using VirtualCameraService::VirtualCameraService;
    // While gated, the answer is "off" once the gate opens; nothing of the
    // service is touched after the wait, so it may be gone by then.
    QCoro::Task<bool> setEnabled(bool enabled) override
    {
        if (std::shared_ptr<Completer> held = gate) {
            co_await held->wait();
            co_return false;
        }
        co_return co_await VirtualCameraService::setEnabled(enabled);
    }
    std::shared_ptr<Completer> gate;
};

class TestController : public SessionController {
public:
    using SessionController::SessionController;
    using SessionController::setSelectedUsbDevice;
    using SessionController::setSessionState;
};

class SessionControllerTest : public testing::Test {
protected:
    SessionControllerTest()
    {
        // The host's own handler answers; the test only listens in.
        messenger.setHandler(VirtualCameraService::channelName, [this](MethodCall call) -> QCoro::Task<MethodReply> {
            virtualCameraCalls.append(call);
            co_return VirtualCameraHostHandler::handle(call);
        });
    }

    ~SessionControllerTest() override { controller.reset(); }

    // Records start empty after the start-up unless `keepStartUpRecords`.
    TestController &start(const std::function<void(SessionServices &)> &adjust = {}, bool keepStartUpRecords = false)
    {
        controller.reset();
        SessionServices services(messenger);
        services.keepAwake = std::make_unique<RecordingKeepAwake>(log);
        services.signaling = std::make_unique<RecordingSignaling>(log);
        services.webRtc = std::make_unique<RecordingWebRtc>(log);
        auto bridge = std::make_unique<RecordingUsbBridge>(log);
        usbBridge = bridge.get();
        services.usbBridge = std::move(bridge);
        auto camera = std::make_unique<GatedVirtualCamera>(messenger);
        virtualCamera = camera.get();
        services.virtualCamera = std::move(camera);
        services.fallbackImages = std::make_unique<FallbackImageService>(home.path(QStringLiteral("fallback")));
        if (adjust)
            adjust(services);
        controller = std::make_unique<TestController>(std::move(services));
        QObject::connect(controller.get(), &SessionController::changed, [this] { ++notifications; });
        waitForTask(controller->ready());
        if (!keepStartUpRecords)
            resetRecords();
        return *controller;
    }

    void resetRecords()
    {
        log.clear();
        virtualCameraCalls.clear();
        notifications = 0;
    }

    // A report of the native USB half, through the real usb_video channel.
    MethodReply report(const QString &method, const QVariantMap &arguments = {})
    {
        return waitForTask(messenger.send(UsbBridgeService::channelName, MethodCall(method, arguments)));
    }

    QList<QVariant> sent(const QString &method, const QString &key) const
    {
        QList<QVariant> values;
        for (const MethodCall &call : virtualCameraCalls) {
            if (call.method() == method)
                values.append(call.arguments().toMap().value(key));
        }
        return values;
    }
    QList<QVariant> rotationsSent() const { return sent(QStringLiteral("setRotation"), QStringLiteral("rotation")); }
    QList<QVariant> mirrorsSent() const { return sent(QStringLiteral("setMirror"), QStringLiteral("mirror")); }

    // Settings as a fresh store reads them from disk.
    static std::optional<QString> storedText(const QString &key) { return SettingsStore().getString(key); }
    static std::optional<bool> storedBool(const QString &key) { return SettingsStore().getBool(key); }
    static std::optional<double> storedDouble(const QString &key) { return SettingsStore().getDouble(key); }
    static bool stored(const QString &key) { return SettingsStore().contains(key); }

    static void store(const QString &key, const QVariant &value)
    {
        SettingsStore settings;
        switch (value.typeId()) {
        case QMetaType::Bool:
            waitForTask(settings.setBool(key, value.toBool()));
            break;
        case QMetaType::Int:
            waitForTask(settings.setInt(key, value.toInt()));
            break;
        case QMetaType::Double:
            waitForTask(settings.setDouble(key, value.toDouble()));
            break;
        default:
            waitForTask(settings.setString(key, value.toString()));
        }
    }

    IsolatedHome home;
    Messenger messenger;
    QStringList log;
    QList<MethodCall> virtualCameraCalls;
    int notifications = 0;
    GatedVirtualCamera *virtualCamera = nullptr;
    // Unless a test's adjustment replaces it.
    RecordingUsbBridge *usbBridge = nullptr;
    std::unique_ptr<TestController> controller;
};
