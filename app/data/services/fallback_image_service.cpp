// SPDX-License-Identifier: MIT
#include "data/services/fallback_image_service.h"

#include "data/platform/file_system_error.h"
#include "domain/errors/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QImageReader>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QStringList acceptedExtensions { QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
    QStringLiteral(".webp"), QStringLiteral(".gif") };

// Deletes the plain files of `folder` other than `keep`, one after the other;
// subfolders stay.
void deleteFilesExcept(const QString &folder, const QString &keep)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (!keep.isEmpty() && entry.absoluteFilePath() == QFileInfo(keep).absoluteFilePath())
            continue;
        if (!QFile::remove(entry.absoluteFilePath()))
            throw FileSystemError(QStringLiteral("The old fallback image could not be removed."));
    }
}

} // namespace

FallbackImageService::FallbackImageService(QString storeFolder) : m_storeFolder(std::move(storeFolder))
{
}

QString FallbackImageService::defaultStoreFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Halvern/Kestrova/fallback");
}

QString FallbackImageService::extension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral(".png");
    const QString candidate = fileName.mid(dot).toLower();
    return acceptedExtensions.contains(candidate) ? candidate : QStringLiteral(".png");
}

QCoro::Task<std::optional<QString>> FallbackImageService::pickAndStore()
{
    if (!m_picker)
        throw StateError(QStringLiteral("No file dialog is available."));
    const QString label = QStringLiteral("Images");
    const QStringList extensions { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("webp"), QStringLiteral("gif") };
    const std::optional<QString> picked = co_await m_picker(label, extensions);
    if (!picked)
        co_return std::nullopt;
    co_return co_await store(*picked);
}

QCoro::Task<QString> FallbackImageService::store(QString sourcePath)
{
    if (m_storeFolder.isEmpty() || !QDir().mkpath(m_storeFolder))
        throw FileSystemError(QStringLiteral("The fallback image folder could not be created."));
    const QString target
        = m_storeFolder + QStringLiteral("/fallback-image") + extension(QFileInfo(sourcePath).fileName());

    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("The chosen image could not be read."));
    // Checked before reading: a picked file of gigabytes must not be pulled
    // into memory only to be refused.
    const qint64 expected = source.size();
    if (expected > maxImageBytes)
        throw FileSystemError(QStringLiteral("The chosen image is larger than %1 MB.").arg(maxImageBytes >> 20));
    // Measured once, before reading: a file cut short while it is read must
    // not pass for a whole picture, since a clipped image still has a header.
    const QByteArray bytes = source.read(expected + 1);
    if (source.error() != QFileDevice::NoError || bytes.size() != expected)
        throw FileSystemError(QStringLiteral("The chosen image could not be read."));
    // The virtual camera and the receiver's stage decode this file later, where
    // a failure has no one to tell: a file that is no picture is refused now.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid())
        throw FileSystemError(QStringLiteral("The chosen file is not an image Kestrova can show."));
    if (size.width() > maxImageSide || size.height() > maxImageSide)
        throw FileSystemError(
            QStringLiteral("The chosen image is larger than %1 × %1 pixels.").arg(maxImageSide));

    // QSaveFile replaces the old copy only once the new one is complete on
    // disk, so a failed copy never leaves a truncated image behind.
    QSaveFile copy(target);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.commit())
        throw FileSystemError(QStringLiteral("The fallback image could not be saved."));

    deleteFilesExcept(m_storeFolder, target);
    co_return target;
}

QCoro::Task<> FallbackImageService::clear()
{
    if (!QFileInfo(m_storeFolder).isDir())
        co_return;
    deleteFilesExcept(m_storeFolder, {});
}
