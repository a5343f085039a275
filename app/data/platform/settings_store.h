// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

// The app's persistent key-value settings: one INI file in the user's config
// folder. Reads are immediate and typed; a value that is missing reads as
// absent, and one that cannot be read as the asked type reads as absent too
// (with one log line), so a damaged file can never stop the app from starting.
// Writes complete once the value is on disk and throw SettingsError otherwise.
class SettingsStore {
public:
    // The standard location: <config folder>/Halvern/Kestrova.conf.
    static QString defaultFilePath();

    explicit SettingsStore(QString filePath = defaultFilePath());
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    const QString &filePath() const { return m_filePath; }

    std::optional<bool> getBool(const QString &key) const;
    std::optional<int> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;

    QCoro::Task<> setBool(QString key, bool value);
    QCoro::Task<> setInt(QString key, int value);
    QCoro::Task<> setDouble(QString key, double value);
    QCoro::Task<> setString(QString key, QString value);
    QCoro::Task<> remove(QString key);

private:
    // Opened on first use and kept: every later operation gets the same store.
    QSettings &settings() const;
    void flush(const QString &key);

    QString m_filePath;
    mutable std::unique_ptr<QSettings> m_settings;
};
