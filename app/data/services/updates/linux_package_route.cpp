// SPDX-License-Identifier: MIT
#include "data/services/updates/linux_package_route.h"

#include "data/services/updates/update_route_listener.h"
#include "data/services/updates/appcast_feed.h"
#include "data/services/updates/update_download.h"
#include "data/services/updates/update_signature.h"
#include "domain/errors/format_error.h"
#include "domain/errors/update_error.h"
#include "kestrova_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Carries an update from the signed feed to an installed package. run() verifies the feed before
// parsing it, picks a newer release, downloads and verifies its package in memory, and only then
// writes it to disk for m_installer. Each step that fails throws, which keeps the later ones from
// running. The coroutines use this object's members and the listener across their waits, so both
// must outlive a run.
constexpr qint64 maxSignatureBytes = 4096;

// Trimmed first, because strict decoding would fail on the newline that often ends a signature
// file. Malformed text gives an empty array.
QByteArray decodeSignature(const QByteArray &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

} // namespace

LinuxPackageRoute::LinuxPackageRoute(Settings settings, QDBusConnection bus)
    : m_settings(std::move(settings)), m_installer(std::move(bus))
{
}

LinuxPackageRoute::~LinuxPackageRoute() = default;

std::unique_ptr<LinuxPackageRoute> LinuxPackageRoute::forThisInstallation()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    // The marker is found relative to the program: for one in /usr/bin it is
    // /usr/share/kestrova/installed-from-package.
    if (!QFileInfo::exists(programFolder + QStringLiteral("/../share/kestrova/") + packageMarker))
        return nullptr;
    const QByteArray key = QByteArray::fromBase64(QByteArrayLiteral(KESTROVA_UPDATE_PUBLIC_KEY));
    // fromBase64() skips invalid characters instead of reporting them, so the size is what tells a
    // usable key from a missing or damaged one.
    if (key.size() != 32)
        return nullptr;
    Settings settings {
        QUrl(QStringLiteral(KESTROVA_UPDATE_FEED)),
        key,
        ReleaseVersion::current(),
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/updates"),
        // Taken now: once the package replaces the program, this process's
        // own path names a deleted file.
        QCoreApplication::applicationFilePath(),
    };
    return std::make_unique<LinuxPackageRoute>(std::move(settings), PackageKitInstaller::defaultBus());
}

QCoro::Task<QByteArray> LinuxPackageRoute::fetch(QUrl url, qint64 maxBytes, UpdateRouteListener *listener)
{
    UpdateDownload::Progress progress;
    // The callback keeps the bare pointer until the download ends. Without a listener it stays
    // empty and no progress is reported, as for the feed and its signature.
    if (listener)
        progress = [listener](qint64 received, qint64 total) { listener->onDownloadProgress(received, total); };
    co_return co_await UpdateDownload::fetch(
        m_network, std::move(url), maxBytes, std::move(progress), m_ssl ? &*m_ssl : nullptr);
}

QCoro::Task<UpdatePhase> LinuxPackageRoute::run(UpdateRouteListener &listener)
{
    const QByteArray feedText = co_await fetch(m_settings.feed, AppcastFeed::maxBytes, nullptr);
    QUrl signatureUrl = m_settings.feed;
    // Changing the path, not the whole address, keeps a query in its place: /feed.xml?a=1 becomes
    // /feed.xml.sig?a=1.
    signatureUrl.setPath(signatureUrl.path() + QStringLiteral(".sig"));
    const QByteArray feedSignature = co_await fetch(signatureUrl, maxSignatureBytes, nullptr);
    // The check covers the exact bytes received and comes before parsing, so the XML reader sees
    // only signed text.
    if (!UpdateSignature::verify(m_settings.publicKey, feedText, decodeSignature(feedSignature)))
        throw UpdateError(UpdateError::Kind::refused,
            QStringLiteral("The list of updates failed its signature check, so nothing was installed."));

    std::optional<AppcastItem> newer;
    try {
        newer = AppcastFeed::parse(feedText).newestAbove(m_settings.running);
    } catch (const FormatError &) {
        throw UpdateError(UpdateError::Kind::refused,
            QStringLiteral("The update server sent a list of updates Kestrova cannot read."));
    }
    if (!newer)
        co_return UpdatePhase::upToDate;
    // Tested before the download, because the listed length sets the limit for it and the whole
    // package is held in memory.
    if (newer->length > maxPackageBytes)
        throw UpdateError(UpdateError::Kind::refused,
            QStringLiteral("The update is larger than any Kestrova package, so it was not downloaded."));

    listener.onUpdatePhase(UpdatePhase::downloading);
    // One byte more than listed: a longer file shows itself as too long
    // instead of being cut to the right length.
    const QByteArray package = co_await fetch(newer->package, newer->length + 1, &listener);
    // With 1000 bytes listed the limit is 1001: a file of 1001 bytes arrives whole and fails here,
    // as does a shorter one, while a larger one is already stopped in fetch().
    if (package.size() != newer->length)
        throw UpdateError(UpdateError::Kind::refused,
            QStringLiteral("The downloaded update is %1 bytes where %2 were expected, so it was not installed.")
                .arg(package.size())
                .arg(newer->length));
    if (!UpdateSignature::verify(m_settings.publicKey, package, newer->signature))
        throw UpdateError(UpdateError::Kind::refused,
            QStringLiteral("The downloaded update failed its signature check, so it was not installed."));

    // A '+' in the version becomes '.', so 1.4.0+7 would give kestrova_1.4.0.7.deb.
    const QString file
        = writePackage(package, QStringLiteral("kestrova_%1.deb").arg(newer->version.fullVersion().replace(u'+', u'.')));
    listener.onUpdatePhase(UpdatePhase::installing);
    // install() returns or throws only when it is done with the transaction, so the file can go on
    // both paths. The error itself is passed on unchanged.
    try {
        co_await m_installer.install(file);
    } catch (...) {
        QFile::remove(file);
        throw;
    }
    QFile::remove(file);
    co_return UpdatePhase::installed;
}

QString LinuxPackageRoute::writePackage(const QByteArray &package, const QString &name) const
{
    // A folder only we may enter: between our check and PackageKit's read,
    // no other user can swap the file.
    QDir folder(m_settings.downloadFolder);
    const auto fail = [] {
        return UpdateError(UpdateError::Kind::notInstalled,
            QStringLiteral("Kestrova could not save the update to install it."));
    };
    // Creates the folder with any missing parents, and also succeeds when it is already there.
    if (!folder.mkpath(QStringLiteral(".")))
        throw fail();
    // Set on every call, since the folder may exist already with wider permissions.
    QFile::setPermissions(folder.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(folder.absoluteFilePath(name));
    // NewOnly refuses a file that exists, so one left by an interrupted run must go first. The
    // file then opened is one this call created, readable and writable by its owner only.
    file.remove();
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        throw fail();
    // write() may only fill a buffer; flush() brings out errors such as a full disk. A partial
    // file is removed.
    if (file.write(package) != package.size() || !file.flush()) {
        file.remove();
        throw fail();
    }
    file.close();
    return file.fileName();
}

bool LinuxPackageRoute::launchInstalled()
{
    // The detached program lives on after this process exits. False means it could not be started.
    return QProcess::startDetached(m_settings.program, {});
}
