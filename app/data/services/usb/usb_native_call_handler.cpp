// SPDX-License-Identifier: MIT
#include "data/services/usb/usb_native_call_handler.h"

#include "data/services/usb/usb_bridge_listener.h"
#include "domain/errors/format_error.h"
#include "domain/models/pairing_info.h"

#include <QDebug>
#include <QVariantHash>
#include <QVariantMap>

#include <exception>
#include <limits>

namespace {

const QString defaultDisconnectMessage = QStringLiteral("USB camera disconnected.");
const QString defaultSenderFailedMessage = QStringLiteral("The USB video stream stopped.");

// A call argument of the wrong type; the call is answered with an error.
struct BadArgument {
    QString message;
};

// The arguments of one usb_video call: a map with string keys, where a key may
// be missing. A null value counts as missing, as it does for the native side.
class CallArguments {
public:
    CallArguments(const QString &method, const QVariant &arguments) : m_method(method)
    {
        switch (arguments.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            break;
        case QMetaType::QVariantMap:
            m_values = arguments.toMap();
            break;
        case QMetaType::QVariantHash: {
            const QVariantHash hash = arguments.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
                m_values.insert(it.key(), it.value());
            }
            break;
        }
        default:
            throw BadArgument { QStringLiteral("The arguments of \"%1\" must be a map.").arg(method) };
        }
    }

    std::optional<int> integer(const QString &key) const
    {
        const QVariant value = m_values.value(key);
        bool inRange = false;
        qlonglong number = 0;
        switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return std::nullopt;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            number = value.toLongLong(&inRange);
            break;
        case QMetaType::ULongLong:
            inRange = value.toULongLong() <= qulonglong(std::numeric_limits<int>::max());
            number = qlonglong(value.toULongLong());
            break;
        default:
            throw BadArgument { wrongType(key, QStringLiteral("an integer")) };
        }
        if (!inRange || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
            throw BadArgument { QStringLiteral("The argument \"%1\" of \"%2\" is out of range.").arg(key, m_method) };
        }
        return int(number);
    }

    std::optional<QString> text(const QString &key) const
    {
        const QVariant value = m_values.value(key);
        switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return std::nullopt;
        case QMetaType::QString:
            return value.toString();
        default:
            throw BadArgument { wrongType(key, QStringLiteral("a string")) };
        }
    }

    // An empty report text would show the user an empty notice, so it reads
    // as no text and the caller's default applies.
    QString textOr(const QString &key, const QString &fallback) const
    {
        const std::optional<QString> value = text(key);
        return value && !value->trimmed().isEmpty() ? *value : fallback;
    }

private:
    QString wrongType(const QString &key, const QString &kind) const
    {
        return QStringLiteral("The argument \"%1\" of \"%2\" must be %3.").arg(key, m_method, kind);
    }

    QString m_method;
    QVariantMap m_values;
};

} // namespace

UsbNativeReply UsbNativeCallHandler::handle(const QString &method, const QVariant &arguments)
{
    try {
        // Each branch reads every argument before it acts, so a call with a
        // wrong-typed argument changes nothing.
        if (method == QLatin1String("connected")) {
            const CallArguments args(method, arguments);
            const auto width = args.integer(QStringLiteral("width"));
            const auto height = args.integer(QStringLiteral("height"));
            const auto textureId = args.integer(QStringLiteral("textureId"));
            const auto frameRate = args.integer(QStringLiteral("frameRate"));
            const auto orientation = args.text(QStringLiteral("orientation"));
            m_textureId = textureId;
            if (m_listener)
                m_listener->onUsbConnected(width, height, frameRate, orientation);
        } else if (method == QLatin1String("disconnected")) {
            const CallArguments args(method, arguments);
            const QString message = args.textOr(QStringLiteral("message"), defaultDisconnectMessage);
            m_textureId.reset();
            if (m_listener)
                m_listener->onUsbDisconnected(message);
        } else if (method == QLatin1String("requestQuality")) {
            const auto quality = CallArguments(method, arguments).text(QStringLiteral("quality"));
            if (quality && m_listener)
                m_listener->onUsbQualityRequested(*quality);
        } else if (method == QLatin1String("requestOrientation")) {
            const auto orientation = CallArguments(method, arguments).text(QStringLiteral("orientation"));
            if (orientation && m_listener)
                m_listener->onUsbOrientationRequested(*orientation);
        } else if (method == QLatin1String("senderFailed")) {
            const QString message
                = CallArguments(method, arguments).textOr(QStringLiteral("message"), defaultSenderFailedMessage);
            if (m_listener)
                m_listener->onUsbSenderFailed(message);
        } else if (method == QLatin1String("stopRequested")) {
            if (m_listener)
                m_listener->onUsbStopRequested();
        } else if (method == QLatin1String("capabilities")) {
            const auto mask = CallArguments(method, arguments).integer(QStringLiteral("profileMask"));
            if (mask && m_listener)
                m_listener->onUsbCapabilities(*mask);
        } else if (method == QLatin1String("sourceRotation")) {
            const auto rotation = CallArguments(method, arguments).integer(QStringLiteral("rotation"));
            if (rotation && m_listener)
                m_listener->onUsbSourceRotation(*rotation);
        } else if (method == QLatin1String("startUsbPairing")) {
            const auto uri = CallArguments(method, arguments).text(QStringLiteral("uri"));
            if (uri && m_listener) {
                std::optional<PairingInfo> pairing;
                try {
                    pairing = PairingInfo::parse(*uri);
                } catch (const FormatError &) {
                    // A link that is not ours is dropped; the native side
                    // has nothing to do about it.
                }
                if (pairing)
                    m_listener->onUsbPairingRequested(*pairing);
            }
        }
        return UsbNativeReply::success();
    } catch (const BadArgument &bad) {
        return UsbNativeReply::error(QStringLiteral("bad_arguments"), bad.message);
    } catch (const std::exception &error) {
        // Whatever a handler raises, the native side still gets its one answer.
        qWarning().noquote() << "Kestrova USB video call" << method << "failed:" << error.what();
        return UsbNativeReply::error(QStringLiteral("call_failed"), QString::fromUtf8(error.what()));
    }
}
