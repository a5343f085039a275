// SPDX-License-Identifier: MIT
#pragma once

#include "application/session_controller.h"
#include "application/session_services.h"
#include "data/services/remembered/camera_key_pair.h"
#include "data/services/remembered/remembered_camera_store.h"
#include "data/platform/deep_links.h"
#include "data/platform/messenger.h"
#include "data/platform/settings_store.h"
#include "desktop_session_services.h"
#include "desktop_virtual_camera_host.h"
#include "kestrova_app.h"
#include "presentation/router.h"
#include "presentation/shell/kestrova_ui.h"
#include "support/wait_for_task.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The whole app (real controller over a temporary settings file) in a window
// whose size each test chooses.
class UiFixture : public testing::Test {
protected:
    void writeSettings(const QVariantMap &values)
    {
        QSettings file(home.filePath(QStringLiteral("Kestrova.conf")), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            file.setValue(it.key(), it.value());
    }

    void startApp(int width = 1280, int height = 720)
    {
        deepLinks = std::make_unique<DeepLinks>(launchLink);
        SessionServices services = asTheDesktopProgram ? desktopSessionServices(messenger, virtualCameraHost)
                                                       : SessionServices(messenger, &virtualCameraHost);
        services.settings = std::make_unique<SettingsStore>(home.filePath(QStringLiteral("Kestrova.conf")));
        app = std::make_unique<KestrovaApp>(*deepLinks, std::move(services));
        app->start();
        ui = std::make_unique<KestrovaUi>(*app);
        ASSERT_TRUE(ui->load());
        window()->resize(width, height);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return app->session()->isReady(); }));
    }

    // Opens `route` as the only page and waits until it is laid out.
    QQuickItem *show(const QString &route)
    {
        app->router()->go(route);
        return currentScreen();
    }

    QQuickItem *currentScreen()
    {
        auto *stack = window()->findChild<QQuickItem *>(QStringLiteral("routerStack"));
        // The page is current once the transition, if any, has finished.
        const bool settled = QTest::qWaitFor([stack] {
            return !stack->property("busy").toBool() && stack->property("currentItem").value<QQuickItem *>();
        });
        EXPECT_TRUE(settled);
        EXPECT_TRUE(QQuickTest::qWaitForPolish(window()));
        return stack->property("currentItem").value<QQuickItem *>();
    }

    void resize(int width, int height = 720)
    {
        window()->resize(width, height);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window()->contentItem()->width() == width; }));
        EXPECT_TRUE(QQuickTest::qWaitForPolish(window()));
    }

    // Searches the visual tree: items made by a Repeater have no QObject parent there.
    static QQuickItem *findItem(QQuickItem *root, const QString &objectName)
    {
        for (QQuickItem *item : root->childItems()) {
            if (item->objectName() == objectName)
                return item;
            if (QQuickItem *found = findItem(item, objectName))
                return found;
        }
        return nullptr;
    }

    static QQuickItem *child(QQuickItem *root, const QString &objectName)
    {
        QQuickItem *item = findItem(root, objectName);
        EXPECT_NE(item, nullptr) << objectName.toStdString();
        return item;
    }

    // A visible item under `root` that shows exactly `text`.
    static QQuickItem *findText(QQuickItem *root, const QString &text)
    {
        if (root->isVisible() && root->property("text").toString() == text)
            return root;
        for (QQuickItem *item : root->childItems()) {
            if (QQuickItem *found = findText(item, text))
                return found;
        }
        return nullptr;
    }

    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }

    QQuickWindow *window() const { return ui->window(); }

    // A camera that paired once, as the receiver's store keeps it, last seen
    // `lastSeen` (the store itself marks it seen now).
    RememberedCamera rememberCamera(const QString &name, const QDateTime &lastSeen = {})
    {
        RememberedCameraStore &store = app->session()->rememberedCameraStore();
        RememberedCamera camera = waitForTask(store.remember(CameraKeyPair::generate().publicKey(), name));
        if (lastSeen.isValid()) {
            writeSettings({ { QStringLiteral("rememberedCamera.%1.lastSeen").arg(camera.id),
                lastSeen.toUTC().toString(Qt::ISODate) } });
            camera.lastSeen = lastSeen;
        }
        return camera;
    }

    QTemporaryDir home;
    Messenger messenger;
    // The program's own virtual camera, as a build without its components has it.
    DesktopVirtualCameraHost virtualCameraHost;
    // The link the app is started with, as from its command line.
    std::optional<QUrl> launchLink;
    // The services as the desktop program makes them, or the app's own.
    bool asTheDesktopProgram = false;
    std::unique_ptr<DeepLinks> deepLinks;
    std::unique_ptr<KestrovaApp> app;
    std::unique_ptr<KestrovaUi> ui;
};
