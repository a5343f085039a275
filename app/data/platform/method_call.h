// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>

// One call on a native method channel: a method name and one argument value of
// the standard kinds (null, bool, int, double, string, bytes, list, map).
class MethodCall {
public:
    explicit MethodCall(QString method, QVariant arguments = {})
        : m_method(std::move(method)), m_arguments(std::move(arguments))
    {
    }

    const QString &method() const { return m_method; }
    const QVariant &arguments() const { return m_arguments; }

private:
    QString m_method;
    QVariant m_arguments;
};
