// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/method_call.h"
#include "data/platform/method_reply.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>

// Answers one call; must answer every call exactly once (its returned reply).
using MethodCallHandler = std::function<QCoro::Task<MethodReply>(MethodCall)>;

// Carries method calls between the app and the host's native halves, one
// handler per channel name. The host owns it and installs its handlers; the
// app installs the handlers of the channels it answers.
class Messenger {
public:
    Messenger() = default;
    Messenger(const Messenger &) = delete;
    Messenger &operator=(const Messenger &) = delete;

    // An empty handler removes the channel's handler.
    void setHandler(const QString &channel, MethodCallHandler handler);
    bool hasHandler(const QString &channel) const;

    // A channel without handler answers "not implemented", as does a handler
    // that knows no such method. A handler that throws is answered as an
    // error, so a caller always gets exactly one reply.
    QCoro::Task<MethodReply> send(QString channel, MethodCall call);

private:
    QHash<QString, MethodCallHandler> m_handlers;
};
