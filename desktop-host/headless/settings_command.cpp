// SPDX-License-Identifier: MIT
#include "headless/settings_command.h"

#include "application/settings_keys.h"
#include "core/utils/printable_text.h"
#include "data/platform/settings_store.h"
#include "data/services/remembered/remembered_camera_store.h"
#include "domain/errors/kestrova_error.h"

#include <QStringList>

#include <cmath>

namespace {

const QStringList &booleanKeys()
{
    static const QStringList keys { SettingsKeys::sendVideoEnabled, SettingsKeys::receiveVideoEnabled,
        SettingsKeys::keepScreenOn, SettingsKeys::virtualCameraEnabled, SettingsKeys::virtualMicrophoneEnabled,
        SettingsKeys::audioEnabled,
        SettingsKeys::useFrontCamera, SettingsKeys::launchDirectly, SettingsKeys::mirrorPreview,
        SettingsKeys::fillScreen, SettingsKeys::sourceRotationAware };
    return keys;
}

const QStringList &integerKeys()
{
    static const QStringList keys { SettingsKeys::rotation };
    return keys;
}

const QStringList &realKeys()
{
    static const QStringList keys { SettingsKeys::cropPositionX, SettingsKeys::cropPositionY, SettingsKeys::freeCropX,
        SettingsKeys::freeCropY, SettingsKeys::freeCropWidth, SettingsKeys::freeCropHeight };
    return keys;
}

const QStringList &textKeys()
{
    static const QStringList keys { SettingsKeys::defaultTransport, SettingsKeys::preferredRole, SettingsKeys::quality,
        SettingsKeys::fallbackImagePath, SettingsKeys::preferredNetworkInterface, SettingsKeys::orientationMode,
        SettingsKeys::cropMode };
    return keys;
}

// "device.SERIAL.key" holds a phone's own copy of a display key.
QString baseKey(const QString &key)
{
    if (!key.startsWith(SettingsKeys::devicePrefix))
        return key;
    const qsizetype dot = key.lastIndexOf(u'.');
    return dot > SettingsKeys::devicePrefix.size() ? key.mid(dot + 1) : QString();
}

} // namespace

SettingsCommand::SettingsCommand(SettingsStore &store, std::FILE *out, std::FILE *err)
    : m_store(store), m_out(out), m_err(err)
{
}

SettingsCommand::Kind SettingsCommand::kindOf(const QString &key)
{
    const QString base = baseKey(key);
    if (booleanKeys().contains(base))
        return Kind::boolean;
    if (integerKeys().contains(base))
        return Kind::integer;
    if (realKeys().contains(base))
        return Kind::real;
    if (textKeys().contains(base))
        return Kind::text;
    return Kind::unknown;
}

void SettingsCommand::print(std::FILE *to, const QString &line) const
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, bytes.size(), to);
    std::fflush(to);
}

QString SettingsCommand::read(const QString &key) const
{
    switch (kindOf(key)) {
    case Kind::boolean:
        if (const auto value = m_store.getBool(key))
            return *value ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case Kind::integer:
        if (const auto value = m_store.getInt(key))
            return QString::number(*value);
        break;
    case Kind::real:
        if (const auto value = m_store.getDouble(key))
            return QString::number(*value);
        break;
    case Kind::text:
    case Kind::unknown:
        if (const auto value = m_store.getString(key))
            return *value;
        break;
    }
    return {};
}

int SettingsCommand::get(const QString &key) const
{
    if (!m_store.contains(key))
        return 1;
    print(m_out, read(key));
    return 0;
}

int SettingsCommand::list() const
{
    QStringList keys = m_store.keys();
    keys.sort();
    for (const QString &key : keys) {
        // Listed by `remembered`, in a form a person can read.
        if (!key.startsWith(QLatin1String("rememberedCamera.")))
            print(m_out, key + QLatin1Char('=') + read(key));
    }
    return 0;
}

int SettingsCommand::remembered() const
{
    const RememberedCameraStore cameras(m_store);
    const std::vector<RememberedCamera> list = cameras.list();
    if (list.empty())
        print(m_out, QStringLiteral("No camera is remembered."));
    for (const RememberedCamera &camera : list) {
        print(m_out, QStringLiteral("%1  %2  (first seen %3, last seen %4)")
                         .arg(camera.id, camera.name, camera.firstSeen.toLocalTime().toString(Qt::ISODate),
                             camera.lastSeen.toLocalTime().toString(Qt::ISODate)));
    }
    return 0;
}

QCoro::Task<int> SettingsCommand::forget(QString cameraId) const
{
    RememberedCameraStore cameras(m_store);
    try {
        if (co_await cameras.forget(cameraId)) {
            print(m_out, QStringLiteral("Forgotten: it needs a new code to connect again."));
            co_return 0;
        }
    } catch (const KestrovaError &error) {
        print(m_err, QStringLiteral("kestrova: could not forget the camera: %1").arg(error.text()));
        co_return 1;
    }
    print(m_err, QStringLiteral("kestrova: no remembered camera has the id %1").arg(printableText(cameraId)));
    co_return 1;
}

QCoro::Task<int> SettingsCommand::set(QString key, QString value) const
{
    const Kind kind = kindOf(key);
    if (kind == Kind::unknown) {
        print(m_err, QStringLiteral("kestrova: %1 is not a setting of this app").arg(printableText(key)));
        co_return 2;
    }
    bool valid = true;
    try {
        switch (kind) {
        case Kind::boolean:
            valid = value == QLatin1String("true") || value == QLatin1String("false");
            if (valid)
                co_await m_store.setBool(key, value == QLatin1String("true"));
            break;
        case Kind::integer: {
            const int number = value.toInt(&valid);
            if (valid)
                co_await m_store.setInt(key, number);
            break;
        }
        case Kind::real: {
            // The app reads NaN and infinity as unreadable, so they are
            // refused here rather than stored and then lost.
            const double number = value.toDouble(&valid);
            valid = valid && std::isfinite(number);
            if (valid)
                co_await m_store.setDouble(key, number);
            break;
        }
        case Kind::text:
        case Kind::unknown:
            co_await m_store.setString(key, value);
            break;
        }
    } catch (const KestrovaError &error) {
        print(m_err, QStringLiteral("kestrova: could not write %1: %2").arg(key, error.text()));
        co_return 1;
    }
    if (!valid) {
        print(m_err, QStringLiteral("kestrova: %1 does not take the value \"%2\"").arg(key, printableText(value)));
        co_return 2;
    }
    co_return 0;
}
