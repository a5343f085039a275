// SPDX-License-Identifier: MIT
#include "data/platform/method_channel.h"

#include "data/platform/missing_plugin_exception.h"
#include "data/platform/platform_exception.h"

// Forwards calls to the messenger under this channel's name and turns the reply into a returned
// value or an exception. Handlers for incoming calls are registered under the same name.
QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const
{
    // Copied before the first wait: the channel object may go away meanwhile.
    Messenger &messenger = m_messenger;
    const QString name = m_name;
    const MethodReply reply = co_await messenger.send(name, MethodCall(method, std::move(arguments)));
    switch (reply.kind()) {
    case MethodReply::Kind::success:
        co_return reply.value();
    case MethodReply::Kind::error:
        // An error reply keeps its details in the value slot, so value() supplies the third
        // argument.
        throw PlatformException(reply.code(), reply.message(), reply.value());
    case MethodReply::Kind::notImplemented:
        break;
    }
    throw MissingPluginException(name, method);
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    m_messenger.setHandler(m_name, std::move(handler));
}
