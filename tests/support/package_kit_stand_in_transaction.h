// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QStringList>

class PackageKitStandIn;

// One transaction of the PackageKit stand-in, exported at its own path.
class PackageKitStandInTransaction : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PackageKit.Transaction")

public:
    PackageKitStandInTransaction(PackageKitStandIn &owner, QString path);

public Q_SLOTS:
    void SetHints(const QStringList &hints);
    void InstallFiles(qulonglong flags, const QStringList &files);

private:
    PackageKitStandIn &m_owner;
    QString m_path;
    QStringList m_hints;
};
