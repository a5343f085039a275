// SPDX-License-Identifier: MIT
#pragma once

#include "data/services/updates/package_kit_installer.h"
#include "data/services/updates/update_route.h"
#include "domain/models/release_version.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <memory>

// The Linux update route: a signed appcast over HTTPS lists the releases; a
// newer one's .deb is downloaded, its length and Ed25519 signature checked,
// and PackageKit installs it. The feed is signed too (a detached signature
// at the feed's address plus ".sig"), so a changed feed cannot point at an
// older package or another host's. Anything that fails a check is dropped,
// never written where PackageKit could take it.
class LinuxPackageRoute : public UpdateRoute {
public:
    struct Settings {
        QUrl feed;
        // Raw 32-byte Ed25519 key.
        QByteArray publicKey;
        ReleaseVersion running;
        // Where a checked package waits for PackageKit; made private to us.
        QString downloadFolder;
        // The program the package installs, started by a restart.
        QString program;
    };

    static constexpr qint64 maxPackageBytes = 512LL * 1024 * 1024;
    // The file our package installs beside the program's data; a build tree
    // has none, so it does not update itself.
    static inline const QString packageMarker = QStringLiteral("installed-from-package");

    LinuxPackageRoute(Settings settings, QDBusConnection bus);
    ~LinuxPackageRoute() override;

    // The route for this copy of the program, or none when it was not
    // installed from our package or the build carries no update key.
    static std::unique_ptr<LinuxPackageRoute> forThisInstallation();

    // Tests trust their own certificate authority, and no other.
    void setSslConfiguration(const QSslConfiguration &configuration) { m_ssl = configuration; }

    QCoro::Task<UpdatePhase> run(UpdateRouteListener &listener) override;
    bool launchInstalled() override;

private:
    QCoro::Task<QByteArray> fetch(QUrl url, qint64 maxBytes, UpdateRouteListener *listener);
    QString writePackage(const QByteArray &package, const QString &name) const;

    Settings m_settings;
    PackageKitInstaller m_installer;
    QNetworkAccessManager m_network;
    std::optional<QSslConfiguration> m_ssl;
};
