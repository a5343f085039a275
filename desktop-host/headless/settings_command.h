// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdio>

class SettingsStore;

// `kestrova settings get KEY | set KEY VALUE | list | remembered | forget ID` on the settings file the
// window and the headless roles use. Values are typed by their key (a switch
// takes "true" or "false", a rotation an integer), so the app reads back what
// was written; a key the app does not know is refused rather than stored.
class SettingsCommand {
public:
    SettingsCommand(SettingsStore &store, std::FILE *out = stdout, std::FILE *err = stderr);

    // Exit codes: 0 done, 1 a key that is not set (get) or a failed write,
    // 2 a key or value the app would not understand.
    int get(const QString &key) const;
    QCoro::Task<int> set(QString key, QString value) const;
    int list() const;
    // The cameras this receiver admits without a code, one per line: id,
    // name, first and last seen.
    int remembered() const;
    // Exit 0 when the camera was remembered (a running receiver refuses it
    // within seconds, and ends its session), 1 when it was not.
    QCoro::Task<int> forget(QString cameraId) const;

private:
    enum class Kind { boolean, integer, real, text, unknown };
    static Kind kindOf(const QString &key);
    QString read(const QString &key) const;
    void print(std::FILE *to, const QString &line) const;

    SettingsStore &m_store;
    std::FILE *m_out;
    std::FILE *m_err;
};
