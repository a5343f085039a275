// SPDX-License-Identifier: MIT
#include "data/platform/file_system_error.h"
#include "data/services/fallback_image_service.h"
#include "domain/errors/state_error.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A real picture of one colour, as a file's bytes.
QByteArray picture(QColor colour, QSize size = QSize(8, 6))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is PNG whatever name the file gets later. The encoding is lossless and
    // repeatable, so a test can call picture() again with the same colour and compare the bytes
    // with a stored copy.
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives each test a temporary directory of its own, with the picked files and the store in
// separate subfolders, so that a listing of the store shows only what the service left there.
class FallbackImageServiceTest : public testing::Test {
protected:
    // Writes a file to pick and returns its path. The bytes reach the disk when the local QFile
    // closes on return, before the service opens the path.
    QString source(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("picked/") + name);
        QDir().mkpath(dir.filePath(QStringLiteral("picked")));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Counts files only, so a subfolder in the store does not show up, and a store folder that
    // does not exist gives an empty list.
    QStringList storedFiles() const { return QDir(service.storeFolder()).entryList(QDir::Files); }

    // A file that cannot be opened reads as empty, which fails a comparison with a real picture
    // instead of stopping the test.
    QByteArray contents(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Must stay declared before the service, whose initialiser calls dir.filePath(). Members are
    // destroyed in reverse, so the directory also outlives the service.
    QTemporaryDir dir;
    FallbackImageService service { dir.filePath(QStringLiteral("support/fallback")) };
};

TEST_F(FallbackImageServiceTest, ExtensionsAreKeptWhenKnownAndPngOtherwise)
{
    // Only the part after the last dot counts, so a.b.webp gives .webp, and the result is in lower
    // case. A type outside the known ones, an empty extension and no extension at all become .png.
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
    const QString first = waitForTask(service.store(source(QStringLiteral("logo.PNG"), picture(Qt::red))));
    EXPECT_EQ(first, service.storeFolder() + QStringLiteral("/fallback-image.png"));
    EXPECT_EQ(contents(first), picture(Qt::red));

    // The new extension gives a new file name, so the earlier fallback-image.png has to be removed
    // for the listing to hold one entry.
    const QString second = waitForTask(service.store(source(QStringLiteral("cat.gif"), picture(Qt::green))));
    EXPECT_EQ(storedFiles(), QStringList { QStringLiteral("fallback-image.gif") });
    EXPECT_EQ(contents(second), picture(Qt::green));

    // Same extension: overwritten in place.
    waitForTask(service.store(source(QStringLiteral("dog.gif"), picture(Qt::blue))));
    EXPECT_EQ(storedFiles(), QStringList { QStringLiteral("fallback-image.gif") });
    // The stored name depends on the extension alone, so the path from the cat.gif pick now leads
    // to the dog.gif bytes.
    EXPECT_EQ(contents(second), picture(Qt::blue));

    // Subfolders of the store are not the service's to remove.
    QDir(service.storeFolder()).mkdir(QStringLiteral("keep"));
    // README has no extension and is stored as .png, which makes the service remove the .gif while
    // the subfolder is there.
    waitForTask(service.store(source(QStringLiteral("README"), picture(Qt::gray))));
    EXPECT_EQ(storedFiles(), QStringList { QStringLiteral("fallback-image.png") });
    EXPECT_TRUE(QDir(service.storeFolder()).exists(QStringLiteral("keep")));
}

TEST_F(FallbackImageServiceTest, ABadPickSaysWhyAndChangesNothingStored)
{
    // A good copy goes in first, so that each refused pick below has something it could damage.
    const QString stored = waitForTask(service.store(source(QStringLiteral("logo.png"), picture(Qt::red))));

    const QString huge = source(QStringLiteral("huge.png"), picture(Qt::blue));
    // Growing the file to one byte over the limit keeps the valid PNG data at its front, so the
    // size is the reason for refusal.
    QFile(huge).resize(FallbackImageService::maxImageBytes + 1);
    // The source() calls write their files while this array is built. The 9000 × 1 picture is
    // small in bytes but wider than 8192 pixels, which separates the pixel limit from the byte
    // limit.
    const struct {
        QString path;
        QString message;
    } cases[] = {
        { dir.filePath(QStringLiteral("missing.jpg")), QStringLiteral("The chosen image could not be read.") },
        { source(QStringLiteral("notes.png"), "just some text"),
            QStringLiteral("The chosen file is not an image Kestrova can show.") },
        { huge, QStringLiteral("The chosen image is larger than 32 MB.") },
        { source(QStringLiteral("wide.png"), picture(Qt::blue, QSize(9000, 1))),
            QStringLiteral("The chosen image is larger than 8192 × 8192 pixels.") },
    };
    for (const auto &bad : cases) {
        try {
            waitForTask(service.store(bad.path));
            // Reached only when store() did not throw. ADD_FAILURE records it and carries on, so
            // the checks on the stored copy still run for this case.
            ADD_FAILURE() << "stored " << bad.path.toStdString();
        } catch (const FileSystemError &error) {
            EXPECT_EQ(error.text(), bad.message);
        }
        EXPECT_EQ(storedFiles(), QStringList { QStringLiteral("fallback-image.png") });
        EXPECT_EQ(contents(stored), picture(Qt::red));
    }
}

TEST_F(FallbackImageServiceTest, PickingGoesThroughTheInstalledDialog)
{
    // No picker has been installed at this point, and that is reported as a StateError, not as a
    // cancelled pick.
    EXPECT_THROW(waitForTask(service.pickAndStore()), StateError);

    // The picker captures this by reference. While it is empty the dialog counts as cancelled, and
    // setting it later changes the answer without installing another picker.
    std::optional<QString> answer;
    QStringList offered;
    service.setFilePicker([&](QString label, QStringList extensions) -> QCoro::Task<std::optional<QString>> {
        EXPECT_EQ(label, QStringLiteral("Images"));
        offered = extensions;
        co_return answer;
    });
    EXPECT_EQ(waitForTask(service.pickAndStore()), std::nullopt);
    // A cancelled pick must not even create the store folder.
    EXPECT_FALSE(QDir(service.storeFolder()).exists());
    EXPECT_EQ(offered,
        (QStringList { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
            QStringLiteral("gif") }));

    answer = source(QStringLiteral("photo.jpg"), picture(Qt::yellow));
    EXPECT_EQ(waitForTask(service.pickAndStore()), service.storeFolder() + QStringLiteral("/fallback-image.jpg"));
}

TEST_F(FallbackImageServiceTest, ClearingRemovesTheStoredFilesAndToleratesNoFolder)
{
    // Nothing has been stored yet, so the store folder does not exist when this runs.
    EXPECT_NO_THROW(waitForTask(service.clear()));
    waitForTask(service.store(source(QStringLiteral("logo.png"), picture(Qt::red))));
    waitForTask(service.clear());
    EXPECT_TRUE(storedFiles().isEmpty());
}

} // namespace
