// SPDX-License-Identifier: MIT
#include "data/platform/settings_store.h"
#include "headless/settings_command.h"
#include "support/isolated_home.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Runs the settings command on a store in an isolated home and checks exit codes, printed text and
// what a newly opened store reads back. The command prints to two temporary C streams, which the
// tests read afterwards. set is a task that the helper waits for, while get and list answer
// directly. The codes are 0 for done, 1 for a key with nothing stored and 2 for a refused key or
// value.
class SettingsCommandTest : public testing::Test {
protected:
    SettingsCommandTest() : m_out(std::tmpfile()), m_err(std::tmpfile()), m_command(m_store, m_out, m_err) { }
    ~SettingsCommandTest() override
    {
        std::fclose(m_out);
        std::fclose(m_err);
    }

    static QString readAll(std::FILE *file)
    {
        // Pushes out what is still buffered and returns to the start, since writing left the
        // position at the end.
        std::fflush(file);
        std::rewind(file);
        QByteArray bytes;
        char chunk[256];
        std::size_t count;
        while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.append(chunk, qsizetype(count));
        return QString::fromUtf8(bytes);
    }
    int set(const char *key, const char *value)
    {
        return waitForTask(m_command.set(QString::fromUtf8(key), QString::fromUtf8(value)));
    }

    // The order of these fields matters: the home is in place before the store is built, and the
    // store and both streams exist before m_command takes them.
    IsolatedHome m_home;
    SettingsStore m_store;
    std::FILE *m_out;
    std::FILE *m_err;
    SettingsCommand m_command;
};

TEST_F(SettingsCommandTest, ValuesAreStoredWithTheTypeTheAppReads)
{
    EXPECT_EQ(set("sendVideoEnabled", "true"), 0);
    EXPECT_EQ(set("rotation", "90"), 0);
    EXPECT_EQ(set("device.R58M.cropPositionX", "0.25"), 0);
    EXPECT_EQ(set("quality", "720p60"), 0);
    // A fresh store, as the app opens it.
    SettingsStore reread;
    EXPECT_EQ(reread.getBool(QStringLiteral("sendVideoEnabled")), true);
    EXPECT_EQ(reread.getInt(QStringLiteral("rotation")), 90);
    EXPECT_EQ(reread.getDouble(QStringLiteral("device.R58M.cropPositionX")), 0.25);

    EXPECT_EQ(m_command.get(QStringLiteral("sendVideoEnabled")), 0);
    // Never set above, so the code is 1 and nothing goes to m_out.
    EXPECT_EQ(m_command.get(QStringLiteral("keepScreenOn")), 1);
    EXPECT_EQ(m_command.list(), 0);
    // The first line comes from get, which prints the bare value; the rest comes from list, sorted
    // by key.
    EXPECT_EQ(readAll(m_out),
        QStringLiteral("true\ndevice.R58M.cropPositionX=0.25\nquality=720p60\nrotation=90\nsendVideoEnabled=true\n"));
}

TEST_F(SettingsCommandTest, UnknownKeysAndValuesOfTheWrongKindAreRefused)
{
    struct Case {
        const char *key;
        const char *value;
    };
    // nan and inf parse as doubles, so they need a check of their own. The key device.R58M. has
    // the device prefix but no setting name after it.
    for (const Case &refused : { Case { "sendVideoEnabled", "yes" }, Case { "rotation", "ninety" },
             Case { "freeCropWidth", "wide" }, Case { "colour", "blue" }, Case { "device.R58M.", "1" },
             Case { "cropPositionX", "nan" }, Case { "freeCropHeight", "inf" }, Case { "cropPositionY", "-inf" } }) {
        SCOPED_TRACE(refused.key);
        EXPECT_EQ(set(refused.key, refused.value), 2);
        EXPECT_FALSE(SettingsStore().contains(QString::fromUtf8(refused.key)));
    }
    EXPECT_FALSE(readAll(m_err).isEmpty());
}

} // namespace
