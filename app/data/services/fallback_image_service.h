// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Keeps the picture the receiver shows while no video arrives: copies the
// user's chosen image into the app's own storage under a fixed name and
// removes older copies. Holds no state besides where the store lies and how
// the user picks a file.
class FallbackImageService {
public:
    // Opens the platform's file-open dialog for one file of the type group
    // `label` with the given extensions (no dots); none when cancelled.
    using FilePicker = std::function<QCoro::Task<std::optional<QString>>(QString label, QStringList extensions)>;

    // The store lies in `storeFolder`; by default in "fallback" under the
    // per-user application-support folder.
    explicit FallbackImageService(QString storeFolder = defaultStoreFolder());
    virtual ~FallbackImageService() = default;

    static QString defaultStoreFolder();
    const QString &storeFolder() const { return m_storeFolder; }

    // The dialog belongs to the user interface, which installs it.
    void setFilePicker(FilePicker picker) { m_picker = std::move(picker); }

    // Lets the user pick an image and stores it; the stored file's path, or
    // none when the dialog was cancelled. Throws StateError when no dialog is
    // installed and FileSystemError when the copy or a clean-up fails.
    virtual QCoro::Task<std::optional<QString>> pickAndStore();

    // Beyond these a picked picture is refused: no camera frame needs more.
    static constexpr qint64 maxImageBytes = 32 << 20;
    static constexpr int maxImageSide = 8192;

    // Copies `sourcePath` into the store as the one fallback image. Throws
    // FileSystemError, and keeps the stored one, when the file cannot be
    // read, is too large or is no image.
    virtual QCoro::Task<QString> store(QString sourcePath);

    // Deletes every file in the store folder.
    virtual QCoro::Task<> clear();

    // The extension to store a picked file under, with its dot.
    static QString extension(const QString &fileName);

private:
    QString m_storeFolder;
    FilePicker m_picker;
};
