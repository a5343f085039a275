// SPDX-License-Identifier: MIT
#include "data/platform/settings_store.h"

#include "data/platform/settings_error.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

// Reads and writes typed values through one QSettings object that is opened on first use. The
// typed getters go through value(), check the stored type and log a mismatch here before returning
// nothing; contains() and keys() ask the store directly. Setters and remove() first call
// writable(), which throws if writing is ruled out, then change the store, then call flush(),
// which puts the change on disk or throws. The opening step decides once whether the file may be
// written, and later writes rely on that verdict in m_writeRefusal.
void logUnreadable(const QString &key, const char *type)
{
    // The value itself stays out of the log: it is whatever the file holds.
    qWarning().noquote() << QStringLiteral("Kestrova settings: \"%1\" does not hold a %2; using the default.")
                                .arg(key, QString::fromLatin1(type));
}

// QSettings writes INI text with every control character escaped, yet reads
// a line of them as blank: binary content must be caught by hand.
bool holdsBinary(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened is not called binary; the QSettings status covers that case.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    // The cast keeps non-ASCII text legal: byte 0xC3 is 195 here, but as a signed char it would be
    // -61 and count as a control character.
    return std::any_of(content.begin(), content.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'; });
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

QSettings *SettingsStore::settings() const
{
    // Tests the flag and not the pointer, because null is a lasting result for a path that is no
    // regular file; the checks and their warnings thus run once.
    if (m_opened)
        return m_settings.get();
    m_opened = true;
    const QFileInfo file(m_filePath);
    // A path where nothing exists yet passes, so a first write can create the file.
    if (file.exists() && !file.isFile()) {
        m_writeRefusal = QStringLiteral("the settings path is not a regular file");
        qWarning().noquote() << QStringLiteral("Kestrova settings: %1 is not a regular file; using the defaults.")
                                    .arg(m_filePath);
        return nullptr;
    }
    m_settings = std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
    // QSettings reads on first use; read now so the status tells.
    m_settings->allKeys();
    if (m_settings->status() == QSettings::FormatError || (file.exists() && holdsBinary(m_filePath))) {
        m_writeRefusal = QStringLiteral("the settings file is damaged");
        qWarning().noquote() << QStringLiteral(
            "Kestrova settings: %1 is not a settings file; missing values use their defaults and it is not written.")
                                    .arg(m_filePath);
    } else if (m_settings->status() != QSettings::NoError) {
        // No refusal is recorded here, so a write is still attempted and flush() judges the
        // outcome.
        qWarning().noquote() << QStringLiteral(
            "Kestrova settings: the settings file could not be read; missing values use their defaults.");
    }
    return m_settings.get();
}

QVariant SettingsStore::value(const QString &key) const
{
    const QSettings *store = settings();
    // A missing store and a missing key both give an invalid QVariant, which the getters report as
    // absent without logging.
    return store ? store->value(key) : QVariant();
}

std::optional<bool> SettingsStore::getBool(const QString &key) const
{
    const QVariant value = this->value(key);
    if (!value.isValid())
        return std::nullopt;
    // A value set during this run can still be held as a real bool, while one read from the file
    // arrives as text.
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
    const QVariant value = this->value(key);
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
        // Text must be a whole number within int range: "42" gives 42, while "12.5" and
        // "3000000000" leave ok false. A stored double takes the default branch and is not
        // truncated.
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
    const QVariant value = this->value(key);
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
        // Success alone is not enough, since text such as "inf" or "nan" also converts with ok set
        // to true.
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
    const QVariant value = this->value(key);
    if (!value.isValid())
        return std::nullopt;
    // QSettings reads an INI value with unquoted commas as a string list, which is logged as
    // unreadable and not joined back together.
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    logUnreadable(key, "text");
    return std::nullopt;
}

bool SettingsStore::contains(const QString &key) const
{
    const QSettings *store = settings();
    return store && store->contains(key);
}

QStringList SettingsStore::keys() const
{
    const QSettings *store = settings();
    return store ? store->allKeys() : QStringList();
}

void SettingsStore::refuseWrite(const QString &key, const QString &reason) const
{
    qWarning().noquote() << QStringLiteral("Kestrova settings: \"%1\" could not be saved to %2: %3.")
                                .arg(key, m_filePath, reason);
    throw SettingsError(QStringLiteral("The settings could not be saved: %1.").arg(reason));
}

QSettings &SettingsStore::writable(const QString &key)
{
    // Must come before the test below, since opening the file is what fills m_writeRefusal; a null
    // store has its reason set there too.
    QSettings *store = settings();
    // Checked before the value goes in: QSettings would write a pending
    // change over the file when it is destroyed.
    if (!store || !m_writeRefusal.isEmpty())
        refuseWrite(key, m_writeRefusal);
    return *store;
}

void SettingsStore::flush(const QString &key)
{
    // Dereferenced without a check: callers must have gone through writable() first, which
    // guarantees an open store.
    QSettings &store = *m_settings;
    store.sync();
    if (store.status() != QSettings::NoError)
        refuseWrite(key, QStringLiteral("the settings file or its folder cannot be written"));
    // The file holds the public keys of remembered cameras and, on a desktop
    // camera, its own private keys: it is the owner's alone.
    QFile::setPermissions(m_filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void SettingsStore::reload()
{
    if (QSettings *store = settings())
        store->sync();
}

QCoro::Task<> SettingsStore::setBool(QString key, bool value)
{
    // The body never suspends and QCoro tasks start at once, so the write has been tried by the
    // time the call returns; a SettingsError surfaces when the task is awaited.
    writable(key).setValue(key, value);
    flush(key);
    co_return;
}

QCoro::Task<> SettingsStore::setInt(QString key, int value)
{
    writable(key).setValue(key, value);
    flush(key);
    co_return;
}

QCoro::Task<> SettingsStore::setDouble(QString key, double value)
{
    writable(key).setValue(key, value);
    flush(key);
    co_return;
}

QCoro::Task<> SettingsStore::setString(QString key, QString value)
{
    writable(key).setValue(key, value);
    flush(key);
    co_return;
}

QCoro::Task<> SettingsStore::remove(QString key)
{
    // QSettings also removes the keys nested below this one: removing "a" takes "a/b" with it.
    writable(key).remove(key);
    flush(key);
    co_return;
}
