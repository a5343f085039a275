// SPDX-License-Identifier: MIT
#include "data/platform/messenger.h"

#include "domain/errors/kestrova_error.h"

// Keeps one handler per channel name, where a later one replaces the earlier, and send() looks the
// handler up anew for each call.
void Messenger::setHandler(const QString &channel, MethodCallHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool Messenger::hasHandler(const QString &channel) const
{
    return m_handlers.contains(channel);
}

QCoro::Task<MethodReply> Messenger::send(QString channel, MethodCall call)
{
    // A copy: the handler may replace or remove itself while it runs.
    const MethodCallHandler handler = m_handlers.value(channel);
    if (!handler)
        co_return MethodReply::notImplemented();
    try {
        // Awaited inside the try, so an exception thrown after the handler has suspended also
        // becomes an error reply instead of reaching the caller.
        co_return co_await handler(std::move(call));
    } catch (const KestrovaError &error) {
        co_return MethodReply::error(QStringLiteral("error"), error.text());
    } catch (const std::exception &error) {
        co_return MethodReply::error(QStringLiteral("error"), QString::fromUtf8(error.what()));
    }
}
