// SPDX-License-Identifier: MIT
#include "data/platform/keep_awake.h"

#include <QDebug>

#ifdef Q_OS_LINUX
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#endif

#ifdef Q_OS_LINUX
namespace {

QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

void uninhibit(uint cookie)
{
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    QDBusConnection::sessionBus().asyncCall(call);
}

} // namespace
#endif

KeepAwake::~KeepAwake()
{
#ifdef Q_OS_LINUX
    if (m_cookie)
        uninhibit(*m_cookie);
#endif
}

QCoro::Task<> KeepAwake::enable()
{
    const quint64 generation = ++m_generation;
    if (m_cookie)
        co_return;
#ifdef Q_OS_LINUX
    QDBusConnection bus = QDBusConnection::sessionBus();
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
    if (generation != m_generation || m_cookie) {
        // Released (or granted twice) while this request was on its way.
        uninhibit(reply.value());
        co_return;
    }
    m_cookie = reply.value();
#else
    Q_UNUSED(generation);
#endif
}

QCoro::Task<> KeepAwake::release()
{
    ++m_generation;
    if (!m_cookie)
        co_return;
#ifdef Q_OS_LINUX
    uninhibit(*m_cookie);
#endif
    m_cookie.reset();
}
