// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

// Points the user's config and data folders at a fresh temporary folder for
// the life of the object, so settings and stored files of one test never
// reach another (or the developer's own).
class IsolatedHome {
public:
    IsolatedHome()
        : m_oldConfig(qgetenv("XDG_CONFIG_HOME")),
          m_oldData(qgetenv("XDG_DATA_HOME")),
          m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
          m_hadData(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
    }

    ~IsolatedHome()
    {
        restore("XDG_CONFIG_HOME", m_hadConfig, m_oldConfig);
        restore("XDG_DATA_HOME", m_hadData, m_oldData);
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

private:
    static void restore(const char *name, bool had, const QByteArray &value)
    {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

    QTemporaryDir m_dir;
    QByteArray m_oldConfig;
    QByteArray m_oldData;
    bool m_hadConfig;
    bool m_hadData;
};
