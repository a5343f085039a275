// SPDX-License-Identifier: MIT
#include "presentation/remembered_cameras_model.h"

#include "application/describe_error.h"
#include "application/session_controller.h"
#include "core/utils/run_detached.h"

#include <QLocale>

#include <chrono>

using namespace std::chrono_literals;

// Turns the controller's remembered cameras into ready-made text entries for the settings screen.
// Both the controller's change signal and a 30-second timer lead to refresh, which rebuilds the
// entries and signals only on a difference. Forgetting a camera runs as a coroutine that records
// its failure text, then refreshes. Nothing is listed until setController supplies a controller.
RememberedCamerasModel::RememberedCamerasModel(QObject *parent) : QObject(parent)
{
    m_tick.setInterval(30s);
    connect(&m_tick, &QTimer::timeout, this, &RememberedCamerasModel::refresh);
}

void RememberedCamerasModel::setController(SessionController *controller)
{
    // Drop the old link first, or a replaced controller would go on triggering refreshes here.
    QObject::disconnect(m_controllerConnection);
    m_controller = controller;
    if (controller) {
        m_controllerConnection
            = connect(controller, &SessionController::changed, this, &RememberedCamerasModel::refresh);
        m_tick.start();
    } else {
        m_tick.stop();
    }
    // Runs for null too, which empties the list.
    refresh();
}

QString RememberedCamerasModel::emptyText() const
{
    return QStringLiteral(
        "No camera is remembered. A phone that pairs with the code is remembered, and comes back without one.");
}

QString RememberedCamerasModel::description() const
{
    return QStringLiteral(
        "A remembered phone can connect to this computer without a code while the receiver waits for a camera.");
}

QString RememberedCamerasModel::forgetQuestion() const
{
    return QStringLiteral("It will need a new code to connect again. If it is live now, its session ends.");
}

QString RememberedCamerasModel::lastSeenText(const QDateTime &lastSeen, const QDateTime &now)
{
    if (!lastSeen.isValid())
        return QStringLiteral("Not seen yet");
    // Negative when lastSeen lies after now, which the first test below turns into "just now".
    const qint64 seconds = lastSeen.secsTo(now);
    // A clock set back since is no reason to show a time in the future.
    if (seconds < 60)
        return QStringLiteral("Last seen just now");
    if (seconds < 3600) {
        // Whole minutes, rounded down: 119 seconds gives 1 and the singular text, 3599 gives 59.
        const qint64 minutes = seconds / 60;
        return minutes == 1 ? QStringLiteral("Last seen 1 minute ago")
                            : QStringLiteral("Last seen %1 minutes ago").arg(minutes);
    }
    // From one hour on, the calendar day decides, in local time. Seen at 23:30 and read at 00:15
    // is still "45 minutes ago"; read at 01:00 it is "yesterday at" the time.
    const QDateTime local = lastSeen.toLocalTime();
    const QDate today = now.toLocalTime().date();
    const QLocale locale;
    // The hour and minute the way the locale reads a clock; its short format
    // may carry seconds, which say nothing here.
    const bool twelveHours = locale.timeFormat(QLocale::ShortFormat).contains(QLatin1Char('a'), Qt::CaseInsensitive);
    const QString time = locale.toString(local.time(), twelveHours ? QStringLiteral("h:mm ap") : QStringLiteral("HH:mm"));
    if (local.date() == today)
        return QStringLiteral("Last seen today at %1").arg(time);
    if (local.date() == today.addDays(-1))
        return QStringLiteral("Last seen yesterday at %1").arg(time);
    return QStringLiteral("Last seen %1").arg(locale.toString(local.date(), QLocale::LongFormat));
}

void RememberedCamerasModel::refresh()
{
    QVariantList entries;
    if (m_controller) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const RememberedCamera &camera : m_controller->rememberedCameras()) {
            entries.append(QVariantMap {
                { QStringLiteral("id"), camera.id },
                { QStringLiteral("name"), camera.name },
                { QStringLiteral("lastSeen"), lastSeenText(camera.lastSeen, now) },
                { QStringLiteral("forgetTitle"), QStringLiteral("Forget %1?").arg(camera.name) },
            });
        }
    }
    // The controller changes often while a session runs; the list is rebuilt
    // only when what it shows changed.
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    Q_EMIT changed();
}

void RememberedCamerasModel::forget(const QString &id)
{
    // runForget uses the controller before its first suspension, so the null check belongs here.
    if (m_controller)
        runDetached(runForget(id), "forgetting a camera");
}

// Takes the id by value so the coroutine owns it after the caller's string is gone.
QCoro::Task<> RememberedCamerasModel::runForget(QString id)
{
    // The model may be destroyed during the await; self tells whether its members may still be
    // touched.
    QPointer<RememberedCamerasModel> self(this);
    QPointer<SessionController> controller(m_controller);
    QString failure;
    try {
        co_await controller->forgetCamera(std::move(id));
    } catch (...) {
        // The camera stays remembered; the screen says why.
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    // Empty after a success, which clears an earlier error.
    m_forgetError = failure;
    refresh();
    // refresh stays silent when the list is unchanged, yet the error text may have changed.
    Q_EMIT changed();
}
