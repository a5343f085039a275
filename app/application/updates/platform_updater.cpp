// SPDX-License-Identifier: MIT
#include "application/updates/platform_updater.h"

#include "core/utils/completer.h"
#include "core/utils/run_detached.h"
#include "data/services/updates/linux_package_route.h"
#include "domain/errors/update_error.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#include <utility>

PlatformUpdater::PlatformUpdater(UpdateMechanism mechanism, std::unique_ptr<UpdateRoute> route,
    StopSession stopSession, Clock &clock, ExitProcess exitProcess, QObject *parent)
    : AppUpdater(parent),
      m_mechanism(route ? mechanism : UpdateMechanism::none),
      m_route(std::move(route)),
      m_stopSession(std::move(stopSession)),
      m_clock(clock),
      m_exitProcess(exitProcess ? std::move(exitProcess) : [](int code) { QCoreApplication::exit(code); })
{
}

PlatformUpdater::~PlatformUpdater() = default;

PlatformUpdater *PlatformUpdater::forCurrentPlatform(StopSession stopSession, QObject *parent)
{
    std::unique_ptr<UpdateRoute> route = LinuxPackageRoute::forThisInstallation();
    const UpdateMechanism mechanism = route ? UpdateMechanism::linuxPackage : UpdateMechanism::none;
    return new PlatformUpdater(mechanism, std::move(route), std::move(stopSession), Clock::system(), {}, parent);
}

QCoro::Task<> PlatformUpdater::start()
{
    if (m_started || m_disposed)
        co_return;
    m_started = true;
    // Nothing to configure on Linux: the route is ready when it exists.
    auto check = [this] { runDetached(backgroundCheck(), "the background update check"); };
    m_firstCheck = m_clock.start(firstCheckDelay, false, check);
    m_periodicCheck = m_clock.start(checkInterval, true, check);
}

QCoro::Task<> PlatformUpdater::backgroundCheck()
{
    // An installed update waits for its restart; checking again would only
    // fetch it a second time.
    if (isBusy(m_phase) || m_phase == UpdatePhase::installed || m_disposed)
        co_return;
    if (m_mechanism == UpdateMechanism::linuxPackage)
        co_await checkLinux(false);
}

QCoro::Task<> PlatformUpdater::checkNow()
{
    if (isBusy(m_phase) || m_disposed)
        co_return;
    if (m_mechanism == UpdateMechanism::linuxPackage)
        co_await checkLinux(true);
}

QCoro::Task<> PlatformUpdater::checkLinux(bool interactive)
{
    set(UpdatePhase::checking, std::nullopt);
    QPointer<PlatformUpdater> self(this);
    try {
        const UpdatePhase outcome = co_await m_route->run(*this);
        if (self)
            set(outcome, std::nullopt);
    } catch (const UpdateError &error) {
        if (!self)
            co_return;
        if (error.kind() != UpdateError::Kind::unreachable) {
            // A refused or uninstalled update is news even to a background
            // check: the user learns why the new release did not come.
            qWarning().noquote() << "Kestrova Linux update refused:" << error.text();
            set(UpdatePhase::failed, error.text());
            co_return;
        }
        checkFailed(interactive, error.text());
    } catch (const std::exception &error) {
        if (self)
            checkFailed(interactive, QString::fromUtf8(error.what()));
    }
}

void PlatformUpdater::checkFailed(bool interactive, const QString &error)
{
    qWarning().noquote() << "Kestrova Linux update check failed:" << error;
    if (interactive)
        set(UpdatePhase::failed, unreachableMessage);
    else
        set(UpdatePhase::idle, std::nullopt);
}

void PlatformUpdater::onUpdatePhase(UpdatePhase phase)
{
    set(phase, std::nullopt);
}

void PlatformUpdater::onDownloadProgress(qint64 received, qint64 total)
{
    if (m_phase != UpdatePhase::downloading)
        return;
    m_downloadProgress = total > 0 ? std::optional<double>(double(received) / double(total)) : std::nullopt;
    if (!m_disposed)
        Q_EMIT changed();
}

void PlatformUpdater::set(UpdatePhase phase, std::optional<QString> message)
{
    m_phase = phase;
    m_message = std::move(message);
    if (phase != UpdatePhase::downloading)
        m_downloadProgress.reset();
    if (!m_disposed)
        Q_EMIT changed();
}

QCoro::Task<> PlatformUpdater::restartIntoUpdate()
{
    if (m_phase != UpdatePhase::installed || !m_route || m_quitting)
        co_return;
    m_quitting = true;
    QPointer<PlatformUpdater> self(this);
    co_await stopSession();
    if (!self)
        co_return;
    if (!m_route->launchInstalled()) {
        // The session is stopped but this window still works: better than
        // leaving the user with no Kestrova at all.
        m_quitting = false;
        set(UpdatePhase::failed,
            QStringLiteral("Kestrova could not start the new version. Close this window and start Kestrova again."));
        co_return;
    }
    m_exitProcess(0);
}

QCoro::Task<> PlatformUpdater::stopSession()
{
    // The stop runs on its own; whichever comes first, its end or the
    // time-out, lets the update go on.
    auto done = std::make_shared<Completer>();
    auto stopping = [](StopSession stop, std::shared_ptr<Completer> completer) -> QCoro::Task<> {
        try {
            co_await stop();
        } catch (const std::exception &error) {
            qWarning().noquote() << "Kestrova could not stop cleanly before updating:" << error.what();
        }
        completer->complete();
    };
    std::unique_ptr<ClockTimer> timeout = m_clock.start(stopTimeout, false, [done] {
        if (!done->isCompleted())
            qWarning().noquote() << "Kestrova could not stop cleanly before updating: the session took longer than"
                                 << stopTimeout.count() << "ms";
        done->complete();
    });
    if (m_stopSession)
        runDetached(stopping(m_stopSession, done), "stopping the session for an update");
    else
        done->complete();
    co_await done->wait();
}

void PlatformUpdater::dispose()
{
    m_disposed = true;
    m_firstCheck.reset();
    m_periodicCheck.reset();
    disconnect(this, &AppUpdater::changed, nullptr, nullptr);
}
