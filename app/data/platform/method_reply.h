// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>

// The answer to a method call: a success envelope with one value, an error
// envelope, or "not implemented" (no handler knows the method or channel).
class MethodReply {
public:
    enum class Kind { success, error, notImplemented };

    // A reply that nothing has given: the same as "not implemented".
    MethodReply() = default;

    static MethodReply success(QVariant value = {}) { return MethodReply(Kind::success, std::move(value)); }
    static MethodReply error(QString code, QString message = {}, QVariant details = {})
    {
        MethodReply reply(Kind::error, std::move(details));
        reply.m_code = std::move(code);
        reply.m_message = std::move(message);
        return reply;
    }
    static MethodReply notImplemented() { return MethodReply(Kind::notImplemented, {}); }

    Kind kind() const { return m_kind; }
    bool isSuccess() const { return m_kind == Kind::success; }
    // The success value, or the error's details.
    const QVariant &value() const { return m_value; }
    const QString &code() const { return m_code; }
    // Empty when the error carries no message.
    const QString &message() const { return m_message; }

private:
    MethodReply(Kind kind, QVariant value) : m_kind(kind), m_value(std::move(value)) { }

    Kind m_kind = Kind::notImplemented;
    QVariant m_value;
    QString m_code;
    QString m_message;
};
