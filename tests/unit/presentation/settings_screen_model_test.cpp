// SPDX-License-Identifier: MIT
#include "presentation/settings_screen_model.h"

#include "core/utils/completer.h"
#include "data/services/virtual_camera_service.h"
#include "support/wait_for_task.h"

#include <QTest>

#include <gtest/gtest.h>

#include <deque>

namespace {

class TestUpdater : public AppUpdater {
public:
    UpdateMechanism mechanism() const override { return m_mechanism; }
    UpdatePhase phase() const override { return m_phase; }
    std::optional<QString> message() const override { return m_message; }
    std::optional<double> downloadProgress() const override { return progress; }
    QCoro::Task<> checkNow() override
    {
        ++checks;
        co_return;
    }
    QCoro::Task<> restartIntoUpdate() override
    {
        ++restarts;
        co_return;
    }
    QCoro::Task<> start() override { co_return; }
    void dispose() override { }

    void set(UpdateMechanism mechanism, UpdatePhase phase, std::optional<QString> message = std::nullopt)
    {
        m_mechanism = mechanism;
        m_phase = phase;
        m_message = std::move(message);
        Q_EMIT changed();
    }

    int checks = 0;
    int restarts = 0;
    std::optional<double> progress;

private:
    UpdateMechanism m_mechanism = UpdateMechanism::none;
    UpdatePhase m_phase = UpdatePhase::idle;
    std::optional<QString> m_message;
};

// Answers each status request when the test says, in any order.
class HeldVirtualCamera : public VirtualCameraService {
public:
    HeldVirtualCamera() : VirtualCameraService(nullptr) { }
    QCoro::Task<QVariantMap> getStatus() override
    {
        auto answer = std::make_shared<Completer>();
        const size_t index = pending.size();
        pending.push_back(answer);
        co_await answer->wait();
        co_return answers.at(index);
    }
    std::vector<std::shared_ptr<Completer>> pending;
    std::map<size_t, QVariantMap> answers;
};

TEST(SettingsScreenModelTest, TheUpdatePanelFollowsTheMechanismAndThePhase)
{
    SettingsScreenModel model;
    EXPECT_TRUE(model.updateStatus().startsWith(QStringLiteral("This copy does not update itself. Get new versions from ")));
    EXPECT_TRUE(model.updateStatus().endsWith(QStringLiteral("/downloads.")));
    EXPECT_FALSE(model.showUpdateButtons());

    const QString hourly = QStringLiteral("Kestrova checks for updates every hour and asks before installing one.");
    struct Case {
        UpdateMechanism mechanism;
        UpdatePhase phase;
        QString text;
        bool buttons;
        bool restart;
        QString checkLabel;
        bool checkEnabled;
    };
    const Case cases[] = {
        { UpdateMechanism::sparkle, UpdatePhase::idle, hourly, true, false, "Check for updates", true },
        { UpdateMechanism::linuxPackage, UpdatePhase::idle, hourly, true, false, "Check for updates", true },
        { UpdateMechanism::linuxPackage, UpdatePhase::failed, hourly, true, false, "Check for updates", true },
        { UpdateMechanism::linuxPackage, UpdatePhase::checking, "Checking for updates…", true, false, "Checking…",
            false },
        { UpdateMechanism::linuxPackage, UpdatePhase::downloading, "Downloading and checking the update…", true, false,
            "Check for updates", false },
        { UpdateMechanism::linuxPackage, UpdatePhase::upToDate, "You have the latest version.", true, false,
            "Check for updates", true },
        { UpdateMechanism::linuxPackage, UpdatePhase::installing,
            "Installing. Enter your password if Linux asks for it.", true, false, "Check for updates", false },
        { UpdateMechanism::linuxPackage, UpdatePhase::installed,
            "The update is installed. Restart Kestrova to start using it.", true, true, "Check for updates", true },
    };
    TestUpdater updater;
    model.setUpdater(&updater);
    for (const Case &c : cases) {
        updater.set(c.mechanism, c.phase, QStringLiteral("note"));
        EXPECT_EQ(model.updateStatus(), c.text) << c.text.toStdString();
        EXPECT_EQ(model.showUpdateButtons(), c.buttons) << c.text.toStdString();
        EXPECT_EQ(model.showRestart(), c.restart) << c.text.toStdString();
        EXPECT_EQ(model.checkLabel(), c.checkLabel) << c.text.toStdString();
        EXPECT_EQ(model.checkEnabled(), c.checkEnabled) << c.text.toStdString();
        EXPECT_EQ(model.updateDownloading(), c.phase == UpdatePhase::downloading);
        EXPECT_EQ(model.updateMessage(), QStringLiteral("note"));
    }

    // The bar fills as the download goes, and runs without an end while
    // its size is not known.
    updater.set(UpdateMechanism::linuxPackage, UpdatePhase::downloading);
    EXPECT_EQ(model.updateProgress(), -1.0);
    updater.progress = 0.25;
    EXPECT_EQ(model.updateProgress(), 0.25);

    // A busy updater is not asked again; an installed one restarts.
    updater.set(UpdateMechanism::linuxPackage, UpdatePhase::checking);
    model.checkForUpdates();
    updater.set(UpdateMechanism::linuxPackage, UpdatePhase::idle);
    model.checkForUpdates();
    EXPECT_EQ(updater.checks, 1);
    model.restartIntoUpdate();
    EXPECT_EQ(updater.restarts, 0);
    updater.set(UpdateMechanism::linuxPackage, UpdatePhase::installed);
    model.restartIntoUpdate();
    EXPECT_EQ(updater.restarts, 1);
}

TEST(SettingsScreenModelTest, TheIntegrationPanelShowsTheAnswerToTheLatestRequest)
{
    auto camera = std::make_shared<HeldVirtualCamera>();
    SettingsScreenModel model;
    model.setController(nullptr, camera);
    EXPECT_EQ(model.integrationStatus(), QStringLiteral("Checking virtual camera status…"));
    model.refreshIntegrationStatus();
    ASSERT_EQ(camera->pending.size(), 2u);

    // The newer answer arrives first; the older one must not replace it.
    camera->answers[0] = { { "available", true }, { "enabled", false } };
    camera->answers[1] = { { "available", true }, { "enabled", true } };
    camera->pending[1]->complete();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.integrationStatus(), QStringLiteral("Virtual camera is enabled."));
    EXPECT_TRUE(model.showReopenNote());
    camera->pending[0]->complete();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.integrationStatus(), QStringLiteral("Virtual camera is enabled."));
    EXPECT_FALSE(model.showEnableVirtualCamera());

    struct Case {
        QVariantMap status;
        QString text;
        bool enable;
    };
    const Case cases[] = {
        { { { "available", true }, { "enabled", false } }, "Turn on Kestrova Camera to use it in video apps.", true },
        { { { "available", false } }, "Virtual camera support is currently unavailable on this platform.", false },
        { { { "available", "yes" }, { "enabled", false } },
            "Virtual camera support is currently unavailable on this platform.", false },
        { { { "available", true }, { "message", "Host says hello." } }, "Host says hello.", true },
    };
    for (const Case &c : cases) {
        model.refreshIntegrationStatus();
        camera->answers[camera->pending.size() - 1] = c.status;
        camera->pending.back()->complete();
        QCoreApplication::processEvents();
        EXPECT_EQ(model.integrationStatus(), c.text);
        EXPECT_EQ(model.showEnableVirtualCamera(), c.enable) << c.text.toStdString();
    }
}

} // namespace
