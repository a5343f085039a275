// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>

// The answer to one call on the usb_video channel, in the shape every native
// channel reply takes: a success with a value, or an error with a code, a
// message and optional details. Kept apart from the channel class so the USB
// bridge can be driven and tested without a messenger.
struct UsbNativeReply {
    enum class Kind { success, error };

    Kind kind = Kind::success;
    QVariant value;
    QString code;
    QString message;
    QVariant details;

    static UsbNativeReply success(QVariant value = {}) { return { Kind::success, std::move(value), {}, {}, {} }; }
    static UsbNativeReply error(QString code, QString message, QVariant details = {})
    {
        return { Kind::error, {}, std::move(code), std::move(message), std::move(details) };
    }

    bool isSuccess() const { return kind == Kind::success; }
};
