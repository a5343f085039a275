// SPDX-License-Identifier: MIT
#include "data/platform/file_system_error.h"
#include "data/services/fallback_image_service.h"
#include "domain/errors/state_error.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FallbackImageServiceTest : public testing::Test {
protected:
    QString source(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("picked/") + name);
        QDir().mkpath(dir.filePath(QStringLiteral("picked")));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QStringList storedFiles() const { return QDir(service.storeFolder()).entryList(QDir::Files); }

    QByteArray contents(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    FallbackImageService service { dir.filePath(QStringLiteral("support/fallback")) };
};

TEST_F(FallbackImageServiceTest, ExtensionsAreKeptWhenKnownAndPngOtherwise)
{
    const QList<std::pair<QString, QString>> cases {
        { QStringLiteral("logo.PNG"), QStringLiteral(".png") },
        { QStringLiteral("photo.JPEG"), QStringLiteral(".jpeg") },
        { QStringLiteral("a.b.webp"), QStringLiteral(".webp") },
        { QStringLiteral("cat.gif"), QStringLiteral(".gif") },
        { QStringLiteral("scan.tiff"), QStringLiteral(".png") },
        { QStringLiteral("noextension"), QStringLiteral(".png") },
        { QStringLiteral("trailing."), QStringLiteral(".png") },
    };
    for (const auto &[name, extension] : cases)
        EXPECT_EQ(FallbackImageService::extension(name), extension) << name.toStdString();
}

TEST_F(FallbackImageServiceTest, EachPickLeavesExactlyOneStoredCopy)
{
    const QString first = waitForTask(service.store(source(QStringLiteral("logo.PNG"), "png bytes")));
    EXPECT_EQ(first, service.storeFolder() + QStringLiteral("/fallback-image.png"));
    EXPECT_EQ(contents(first), QByteArray("png bytes"));

    const QString second = waitForTask(service.store(source(QStringLiteral("cat.gif"), "gif bytes")));
    EXPECT_EQ(storedFiles(), QStringList { QStringLiteral("fallback-image.gif") });
    EXPECT_EQ(contents(second), QByteArray("gif bytes"));

    // Same extension: overwritten in place.
    waitForTask(service.store(source(QStringLiteral("dog.gif"), "other gif")));
    EXPECT_EQ(storedFiles(), QStringList { QStringLiteral("fallback-image.gif") });
    EXPECT_EQ(contents(second), QByteArray("other gif"));

    // Subfolders of the store are not the service's to remove.
    QDir(service.storeFolder()).mkdir(QStringLiteral("keep"));
    waitForTask(service.store(source(QStringLiteral("README"), "no dot")));
    EXPECT_EQ(storedFiles(), QStringList { QStringLiteral("fallback-image.png") });
    EXPECT_TRUE(QDir(service.storeFolder()).exists(QStringLiteral("keep")));
}

TEST_F(FallbackImageServiceTest, AnUnreadablePickChangesNothingStored)
{
    const QString stored = waitForTask(service.store(source(QStringLiteral("logo.png"), "kept")));
    EXPECT_THROW(waitForTask(service.store(dir.filePath(QStringLiteral("missing.jpg")))), FileSystemError);
    EXPECT_EQ(storedFiles(), QStringList { QStringLiteral("fallback-image.png") });
    EXPECT_EQ(contents(stored), QByteArray("kept"));
}

TEST_F(FallbackImageServiceTest, PickingGoesThroughTheInstalledDialog)
{
    EXPECT_THROW(waitForTask(service.pickAndStore()), StateError);

    std::optional<QString> answer;
    QStringList offered;
    service.setFilePicker([&](QString label, QStringList extensions) -> QCoro::Task<std::optional<QString>> {
        EXPECT_EQ(label, QStringLiteral("Images"));
        offered = extensions;
        co_return answer;
    });
    EXPECT_EQ(waitForTask(service.pickAndStore()), std::nullopt);
    EXPECT_FALSE(QDir(service.storeFolder()).exists());
    EXPECT_EQ(offered,
        (QStringList { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
            QStringLiteral("gif") }));

    answer = source(QStringLiteral("photo.jpg"), "jpg");
    EXPECT_EQ(waitForTask(service.pickAndStore()), service.storeFolder() + QStringLiteral("/fallback-image.jpg"));
}

TEST_F(FallbackImageServiceTest, ClearingRemovesTheStoredFilesAndToleratesNoFolder)
{
    EXPECT_NO_THROW(waitForTask(service.clear()));
    waitForTask(service.store(source(QStringLiteral("logo.png"), "x")));
    waitForTask(service.clear());
    EXPECT_TRUE(storedFiles().isEmpty());
}

} // namespace
