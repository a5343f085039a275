// SPDX-License-Identifier: MIT
#include "data/platform/settings_error.h"
#include "data/platform/settings_store.h"
#include "support/isolated_home.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// Exercises SettingsStore on real files inside an isolated home. Tests either write through one
// store and read through a second, or put hand-made contents, a folder, a FIFO or a device link at
// the settings path before a store is made. Reads return at once, with an empty optional for what
// is absent or has the wrong type, while writes are tasks that waitForTask runs to their end and
// that report failure by throwing SettingsError.
class SettingsStoreTest : public testing::Test {
protected:
    // A failed open ends only this helper, not the test that called it. The contents are flushed
    // when the QFile goes out of scope, so they can be read once this returns.
    void writeRawFile(const QByteArray &contents)
    {
        const QString path = SettingsStore::defaultFilePath();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // GoogleTest builds a new fixture for each test, so no test sees the settings of another.
    IsolatedHome home;
};

TEST_F(SettingsStoreTest, LivesInTheUsersConfigFolder)
{
    EXPECT_EQ(SettingsStore::defaultFilePath(), home.path(QStringLiteral("config/Halvern/Kestrova.conf")));
}

TEST_F(SettingsStoreTest, ValuesWrittenByOneStoreAreReadTypedByTheNext)
{
    {
        // The first store is gone before the second is made, so the values below must have come
        // through the file.
        SettingsStore store;
        waitForTask(store.setBool(QStringLiteral("flag"), true));
        waitForTask(store.setInt(QStringLiteral("rotation"), 270));
        waitForTask(store.setDouble(QStringLiteral("x"), -0.25));
        // The comma matters: unquoted in the file it would make a list, which does not read back
        // as text.
        waitForTask(store.setString(QStringLiteral("mode"), QStringLiteral("a, b = c")));
        // Space, slash and dots in a key must come back unchanged, from the lookup and from keys()
        // alike.
        waitForTask(store.setString(QStringLiteral("device.R58M 1/2.cropMode"), QStringLiteral("free")));
        waitForTask(store.setString(QStringLiteral("gone"), QStringLiteral("soon")));
        waitForTask(store.remove(QStringLiteral("gone")));
    }
    const SettingsStore store;
    EXPECT_EQ(store.getBool(QStringLiteral("flag")), true);
    EXPECT_EQ(store.getInt(QStringLiteral("rotation")), 270);
    // -0.25 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(store.getDouble(QStringLiteral("x")), -0.25);
    EXPECT_EQ(store.getString(QStringLiteral("mode")), QStringLiteral("a, b = c"));
    EXPECT_EQ(store.getString(QStringLiteral("device.R58M 1/2.cropMode")), QStringLiteral("free"));
    EXPECT_FALSE(store.contains(QStringLiteral("gone")));
    EXPECT_EQ(store.getString(QStringLiteral("missing")), std::nullopt);
    EXPECT_TRUE(store.keys().contains(QStringLiteral("device.R58M 1/2.cropMode")));
}

TEST_F(SettingsStoreTest, ValuesOfTheWrongTypeReadAsAbsent)
{
    writeRawFile("[General]\n"
                 "flag=maybe\n"
                 "one=1\n"
                 "rotation=ninety\n"
                 "x=left\n"
                 "huge=1e999\n"
                 "list=a, b\n"
                 "number=42\n");
    const SettingsStore store;
    EXPECT_EQ(store.getBool(QStringLiteral("flag")), std::nullopt);
    // Only a real boolean word counts; 1 is not taken for true.
    EXPECT_EQ(store.getBool(QStringLiteral("one")), std::nullopt);
    EXPECT_EQ(store.getInt(QStringLiteral("rotation")), std::nullopt);
    EXPECT_EQ(store.getDouble(QStringLiteral("x")), std::nullopt);
    // 1e999 is beyond the largest double, about 1.8e308, and reads as absent instead of as
    // infinity.
    EXPECT_EQ(store.getDouble(QStringLiteral("huge")), std::nullopt);
    EXPECT_EQ(store.getString(QStringLiteral("list")), std::nullopt);
    // Numbers written by hand are still text to a text read.
    EXPECT_EQ(store.getString(QStringLiteral("number")), QStringLiteral("42"));
    EXPECT_EQ(store.getDouble(QStringLiteral("number")), 42.0);
}

TEST_F(SettingsStoreTest, AFileThatIsNoSettingsFileIsReadButNeverWrittenOver)
{
    // The length is passed because of the NUL: without it the array would end after the 10 bytes
    // of the first line.
    const QByteArray garbage("flag=true\n\x00\xff\xfe[[[=\n\x01", 18);
    writeRawFile(garbage);
    {
        SettingsStore store;
        // The intact line before the damage is still served.
        EXPECT_EQ(store.getBool(QStringLiteral("flag")), true);
        EXPECT_EQ(store.getBool(QStringLiteral("other")), std::nullopt);
        try {
            waitForTask(store.setBool(QStringLiteral("other"), true));
            ADD_FAILURE() << "the write was taken";
        } catch (const SettingsError &error) {
            EXPECT_EQ(error.text(), QStringLiteral("The settings could not be saved: the settings file is damaged."));
        }
    }
    // Compared after the store is destroyed, so a write made on its way out would show as well.
    QFile file(SettingsStore::defaultFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
}

// Opening a FIFO for reading waits for a writer, maybe for ever; a folder or
// a device is no settings file either. None is opened, and none is replaced.
TEST_F(SettingsStoreTest, APathThatIsNoRegularFileReadsAsEmptyAndTakesNoWrite)
{
    const QString path = SettingsStore::defaultFilePath();
    // Each entry is a function because the path has to be cleared before the next kind of thing
    // can be made there.
    const std::vector<std::pair<const char *, std::function<bool()>>> cases {
        { "a FIFO", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; } },
        { "a folder", [&] { return QDir().mkpath(path); } },
        { "a device", [&] { return QFile::link(QStringLiteral("/dev/zero"), path); } },
    };
    for (const auto &[name, make] : cases) {
        SCOPED_TRACE(name);
        // Clears what the previous round left. The parent folder is then made anew, since neither
        // mkfifo nor link creates it.
        QDir(QFileInfo(path).path()).removeRecursively();
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(make());
        SettingsStore store;
        EXPECT_EQ(store.getString(QStringLiteral("quality")), std::nullopt);
        EXPECT_FALSE(store.contains(QStringLiteral("quality")));
        EXPECT_TRUE(store.keys().isEmpty());
        try {
            waitForTask(store.setString(QStringLiteral("quality"), QStringLiteral("720p30")));
            ADD_FAILURE() << "the write was taken";
        } catch (const SettingsError &error) {
            EXPECT_EQ(error.text(),
                QStringLiteral("The settings could not be saved: the settings path is not a regular file."));
        }
        // isFile follows links, so this also fails if the link to the device was replaced by a
        // regular file.
        EXPECT_FALSE(QFileInfo(path).isFile());
    }
}

TEST_F(SettingsStoreTest, AWriteThatCannotReachTheDiskThrows)
{
    // A folder where the file should be: no write can replace it.
    QDir().mkpath(SettingsStore::defaultFilePath());
    SettingsStore store;
    EXPECT_THROW(waitForTask(store.setBool(QStringLiteral("flag"), true)), SettingsError);
    // Removing a key that was never stored still has to reach the disk, and so throws too.
    EXPECT_THROW(waitForTask(store.remove(QStringLiteral("flag"))), SettingsError);
}

} // namespace
