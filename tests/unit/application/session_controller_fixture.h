// SPDX-License-Identifier: MIT
#pragma once

// A session controller over a real settings file and the host's real
// virtual-camera host, with the link services replaced by the doubles of
// session_doubles.h, so tests see what the controller asks of each and in
// which order, and can play the other side.
#include "application/receiver_display.h"
#include "application/session_controller.h"
#include "application/session_settings.h"
#include "data/platform/messenger.h"
#include "data/platform/platform_exception.h"
#include "data/platform/settings_error.h"
#include "data/platform/settings_store.h"
#include "data/services/fallback_image_service.h"
#include "session_doubles.h"
#include "support/isolated_home.h"
#include "support/listening_virtual_camera_host.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class TestController : public SessionController {
public:
    using SessionController::SessionController;
    using SessionController::setSelectedUsbDevice;
    using SessionController::setSessionState;
};

class SessionControllerTest : public testing::Test {
protected:
    ~SessionControllerTest() override { controller.reset(); }

    // Records start empty after the start-up unless `keepStartUpRecords`.
    TestController &start(const std::function<void(SessionServices &)> &adjust = {}, bool keepStartUpRecords = false)
    {
        controller.reset();
        SessionServices services(messenger, &virtualCameraHost);
        services.keepAwake = std::make_unique<RecordingKeepAwake>(log);
        auto signalingDouble = std::make_unique<FakeSignaling>(log);
        signaling = signalingDouble.get();
        services.signaling = std::move(signalingDouble);
        auto webRtcDouble = std::make_unique<FakeWebRtc>(log);
        webRtc = webRtcDouble.get();
        services.webRtc = std::move(webRtcDouble);
        auto permissionsDouble = std::make_unique<FakePermissions>(log);
        permissions = permissionsDouble.get();
        services.permissions = std::move(permissionsDouble);
        auto bridge = std::make_unique<FakeUsbBridge>(log);
        usbBridge = bridge.get();
        services.usbBridge = std::move(bridge);
        auto camera = std::make_unique<GatedVirtualCamera>(&virtualCameraHost);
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
        return waitForTask(messenger.send(UsbBridge::channelName, MethodCall(method, arguments)));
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

    // A settings file that holds `lines` and then a line that is no INI: it
    // reads, but the store writes nothing over it.
    static void storeDamaged(const QByteArray &lines)
    {
        const QString path = SettingsStore::defaultFilePath();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines + "\x01\xfe not a setting\n");
    }

    IsolatedHome home;
    Messenger messenger;
    QStringList log;
    QList<MethodCall> virtualCameraCalls;
    ListeningVirtualCameraHost virtualCameraHost { virtualCameraCalls };
    int notifications = 0;
    // Each unless a test's adjustment replaces it.
    FakeSignaling *signaling = nullptr;
    FakeWebRtc *webRtc = nullptr;
    FakePermissions *permissions = nullptr;
    GatedVirtualCamera *virtualCamera = nullptr;
    FakeUsbBridge *usbBridge = nullptr;
    std::unique_ptr<TestController> controller;
};
