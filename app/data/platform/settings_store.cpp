// SPDX-License-Identifier: MIT
#include "data/platform/settings_store.h"

#include "data/platform/settings_error.h"

#include <QDebug>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace {

void logUnreadable(const QString &key, const char *type)
{
    // The value itself stays out of the log: it is whatever the file holds.
    qWarning().noquote() << QStringLiteral("Kestrova settings: \"%1\" does not hold a %2; using the default.")
                                .arg(key, QString::fromLatin1(type));
}

} // namespace

QString SettingsStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Halvern/Kestrova.conf");
}

SettingsStore::SettingsStore(QString filePath) : m_filePath(std::move(filePath))
{
}

SettingsStore::~SettingsStore() = default;

QSettings &SettingsStore::settings() const
{
    if (!m_settings) {
        m_settings = std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
        if (m_settings->status() != QSettings::NoError)
            qWarning().noquote() << QStringLiteral(
                "Kestrova settings: the settings file could not be read; missing values use their defaults.");
    }
    return *m_settings;
}

std::optional<bool> SettingsStore::getBool(const QString &key) const
{
    const QVariant value = settings().value(key);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // INI files hold text; QSettings writes exactly these two words.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    logUnreadable(key, "bool");
    return std::nullopt;
}

std::optional<int> SettingsStore::getInt(const QString &key) const
{
    const QVariant value = settings().value(key);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    int result = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::QString:
        result = value.toInt(&ok);
        break;
    default:
        break;
    }
    if (ok)
        return result;
    logUnreadable(key, "whole number");
    return std::nullopt;
}

std::optional<double> SettingsStore::getDouble(const QString &key) const
{
    const QVariant value = settings().value(key);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    double result = 0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::QString:
        result = value.toDouble(&ok);
        break;
    default:
        break;
    }
    // NaN or infinity would poison every geometry computed from the value.
    if (ok && std::isfinite(result))
        return result;
    logUnreadable(key, "number");
    return std::nullopt;
}

std::optional<QString> SettingsStore::getString(const QString &key) const
{
    const QVariant value = settings().value(key);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    logUnreadable(key, "text");
    return std::nullopt;
}

bool SettingsStore::contains(const QString &key) const
{
    return settings().contains(key);
}

QStringList SettingsStore::keys() const
{
    return settings().allKeys();
}

void SettingsStore::flush(const QString &key)
{
    QSettings &store = settings();
    store.sync();
    if (store.status() != QSettings::NoError) {
        qWarning().noquote()
            << QStringLiteral("Kestrova settings: \"%1\" could not be saved to %2.").arg(key, m_filePath);
        throw SettingsError(QStringLiteral("The settings could not be saved."));
    }
}

QCoro::Task<> SettingsStore::setBool(QString key, bool value)
{
    settings().setValue(key, value);
    flush(key);
    co_return;
}

QCoro::Task<> SettingsStore::setInt(QString key, int value)
{
    settings().setValue(key, value);
    flush(key);
    co_return;
}

QCoro::Task<> SettingsStore::setDouble(QString key, double value)
{
    settings().setValue(key, value);
    flush(key);
    co_return;
}

QCoro::Task<> SettingsStore::setString(QString key, QString value)
{
    settings().setValue(key, value);
    flush(key);
    co_return;
}

QCoro::Task<> SettingsStore::remove(QString key)
{
    settings().remove(key);
    flush(key);
    co_return;
}
