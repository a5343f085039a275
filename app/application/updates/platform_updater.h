// SPDX-License-Identifier: MIT
#pragma once

#include "application/updates/app_updater.h"
#include "data/services/updates/update_route.h"
#include "data/services/updates/update_route_listener.h"
#include "core/utils/clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The app's one updater: decides how this installation updates (its
// mechanism), checks 20 s after start and then every hour, checks when the
// user asks, reports a phase and a message, and before the program is
// replaced stops the running session and leaves, once.
class PlatformUpdater : public AppUpdater, private UpdateRouteListener {
    Q_OBJECT

public:
    using StopSession = std::function<QCoro::Task<>()>;
    using ExitProcess = std::function<void(int)>;

    static constexpr std::chrono::milliseconds firstCheckDelay { std::chrono::seconds(20) };
    static constexpr std::chrono::milliseconds checkInterval { std::chrono::hours(1) };
    static constexpr std::chrono::milliseconds stopTimeout { std::chrono::seconds(3) };
    static inline const QString unreachableMessage
        = QStringLiteral("Could not reach the update server. Check your connection and try again.");

    // `route` is the Linux package route for `linuxPackage`, none otherwise.
    PlatformUpdater(UpdateMechanism mechanism, std::unique_ptr<UpdateRoute> route, StopSession stopSession,
        Clock &clock = Clock::system(), ExitProcess exitProcess = {}, QObject *parent = nullptr);
    ~PlatformUpdater() override;

    // `linuxPackage` when this copy was installed from our package, `none`
    // when it runs from a build tree.
    static PlatformUpdater *forCurrentPlatform(StopSession stopSession, QObject *parent = nullptr);

    UpdateMechanism mechanism() const override { return m_mechanism; }
    UpdatePhase phase() const override { return m_phase; }
    std::optional<QString> message() const override { return m_message; }
    // 0 to 1 while downloading a package of known size; none otherwise.
    std::optional<double> downloadProgress() const override { return m_downloadProgress; }
    bool isStarted() const { return m_started; }
    bool isQuitting() const { return m_quitting; }

    QCoro::Task<> start() override;
    QCoro::Task<> checkNow() override;
    QCoro::Task<> backgroundCheck();
    QCoro::Task<> restartIntoUpdate() override;
    void dispose() override;

private:
    void onUpdatePhase(UpdatePhase phase) override;
    void onDownloadProgress(qint64 received, qint64 total) override;

    QCoro::Task<> checkLinux(bool interactive);
    // The server could not be reached: said only when the user asked.
    void checkFailed(bool interactive, const QString &error);
    void set(UpdatePhase phase, std::optional<QString> message);
    QCoro::Task<> stopSession();

    UpdateMechanism m_mechanism;
    std::unique_ptr<UpdateRoute> m_route;
    StopSession m_stopSession;
    Clock &m_clock;
    ExitProcess m_exitProcess;
    UpdatePhase m_phase = UpdatePhase::idle;
    std::optional<QString> m_message;
    std::optional<double> m_downloadProgress;
    bool m_started = false;
    bool m_quitting = false;
    bool m_disposed = false;
    std::unique_ptr<ClockTimer> m_firstCheck;
    std::unique_ptr<ClockTimer> m_periodicCheck;
};
