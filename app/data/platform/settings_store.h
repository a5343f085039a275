// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

// The app's persistent key-value settings: one INI file in the user's config
// folder. Reads are immediate and typed; a value that is missing reads as
// absent, and one that cannot be read as the asked type reads as absent too
// (with one log line), so a damaged file can never stop the app from starting.
// Writes complete once the value is on disk and throw SettingsError otherwise.
// A path that is no regular file (a FIFO, a folder, a device) is never opened,
// since reading one may block for ever; it reads as empty and refuses writes.
// A file that is not an INI file is read for what it holds but never written
// over: it may be something the user wants to keep.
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
    // Takes in what another process (`kestrova settings`) wrote since.
    void reload();

    QCoro::Task<> setBool(QString key, bool value);
    QCoro::Task<> setInt(QString key, int value);
    QCoro::Task<> setDouble(QString key, double value);
    QCoro::Task<> setString(QString key, QString value);
    QCoro::Task<> remove(QString key);

private:
    // Opened on first use and kept: every later operation gets the same store.
    // Null when the path is no regular file.
    QSettings *settings() const;
    QVariant value(const QString &key) const;
    // The open store, or a SettingsError saying why it takes no writes.
    QSettings &writable(const QString &key);
    void flush(const QString &key);
    [[noreturn]] void refuseWrite(const QString &key, const QString &reason) const;

    QString m_filePath;
    mutable std::unique_ptr<QSettings> m_settings;
    mutable bool m_opened = false;
    // Why writes are refused from the start, if they are.
    mutable QString m_writeRefusal;
};
