// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/messenger.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

// A named channel on a messenger. The messenger must outlive the channel.
class MethodChannel {
public:
    MethodChannel(Messenger &messenger, QString name) : m_messenger(messenger), m_name(std::move(name)) { }

    const QString &name() const { return m_name; }

    // The success value. Throws PlatformException for an error reply and
    // MissingPluginException when nothing answered the call.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;

    // Installs (or, empty, removes) the handler for calls arriving on this channel.
    void setMethodCallHandler(MethodCallHandler handler);

private:
    Messenger &m_messenger;
    QString m_name;
};
