// SPDX-License-Identifier: MIT
#include "data/platform/keep_awake.h"

#include <QDebug>

#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#ifdef Q_OS_LINUX
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#endif

#ifdef Q_OS_LINUX
namespace {

// The connection's name is derived from the address, so Qt hands back the same connection on every
// call for one address. An UnInhibit therefore leaves from the connection that made the Inhibit.
QDBusConnection busAt(const QString &address)
{
    if (address.isEmpty())
        return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(address, QStringLiteral("kestrova-keep-awake ") + address);
}

QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

// Does not wait for the reply, so the destructor can call it too.
void uninhibit(const QString &busAddress, uint cookie)
{
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    busAt(busAddress).asyncCall(call);
}

} // namespace
#endif

// A set cookie means the lock is held; it is empty while a request is still in flight.
struct KeepAwake::State {
    QString busAddress;
    std::optional<uint> cookie;
    // Counts enable and release requests, so a release that arrives while an
    // inhibition is still being granted wins over it.
    quint64 generation = 0;
    bool alive = true;
};

KeepAwake::KeepAwake(QString busAddress) : m_state(std::make_shared<State>())
{
    m_state->busAddress = std::move(busAddress);
}

KeepAwake::~KeepAwake()
{
    // Set before the cookie check: an enable() still waiting has no cookie yet and must see this
    // to give its grant back.
    m_state->alive = false;
    if (!m_state->cookie)
        return;
#ifdef Q_OS_LINUX
    uninhibit(m_state->busAddress, *m_state->cookie);
#elif defined(Q_OS_WIN)
    SetThreadExecutionState(ES_CONTINUOUS);
#endif
}

QCoro::Task<> KeepAwake::enable()
{
    // This copy keeps the state valid across the co_await, during which the KeepAwake may be
    // destroyed; nothing after it may touch members.
    const std::shared_ptr<State> state = m_state;
    // Example: enable() takes 1, release() raises it to 2, and the reply to request 1 no longer
    // matches and is handed back.
    const quint64 generation = ++state->generation;
    if (state->cookie)
        co_return;
#ifdef Q_OS_LINUX
    QDBusConnection bus = busAt(state->busAddress);
    if (!bus.isConnected())
        co_return;
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Kestrova") << QStringLiteral("Streaming video");
    const QDBusPendingReply<uint> reply = co_await bus.asyncCall(call);
    if (reply.isError()) {
        qInfo().noquote() << QStringLiteral("Kestrova keep-awake: the screen saver could not be held off: %1")
                                 .arg(reply.error().message());
        co_return;
    }
    if (!state->alive || generation != state->generation || state->cookie) {
        // Released, gone or granted twice while this request was on its way.
        uninhibit(state->busAddress, reply.value());
        co_return;
    }
    state->cookie = reply.value();
#elif defined(Q_OS_WIN)
    Q_UNUSED(generation);
    // The request holds for the main thread, on which the app runs.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    // Only marks the lock as held; Windows gives no cookie.
    state->cookie = 1;
#else
    Q_UNUSED(generation);
#endif
}

QCoro::Task<> KeepAwake::release()
{
    // Raised even when no cookie is held, since that is what cancels a request in flight.
    ++m_state->generation;
    if (!m_state->cookie)
        co_return;
#ifdef Q_OS_LINUX
    uninhibit(m_state->busAddress, *m_state->cookie);
#elif defined(Q_OS_WIN)
    // ES_CONTINUOUS alone clears the display and system requirements set by enable().
    SetThreadExecutionState(ES_CONTINUOUS);
#endif
    m_state->cookie.reset();
}
