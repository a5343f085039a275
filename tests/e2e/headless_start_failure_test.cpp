// SPDX-License-Identifier: MIT
// What a script sees when `kestrova receive` or `kestrova send` cannot start:
// the failed status, then the exit code. Settings that cannot be written are
// the cause here; they must end a start, never hold it at a "preparing"
// status, and a settings path that is no file must never block a command.
#include "kestrova_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// Bounds for the waits: a loaded two-core machine, not a speed target.
constexpr int kStatusMs = 20000;
constexpr int kExitMs = 10000;

using Event = KestrovaProcess::Event;

const QString cameraLink = QStringLiteral(
    "kestrova://connect?host=127.0.0.1&port=9&token=AAAAAAAAAAAAAAAAAAAAAAAA&transport=wifi&quality=720p30");

std::string text(const Event &event, const char *key)
{
    const auto found = event.find(key);
    return found != event.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool isFailed(const Event &event)
{
    return text(event, "event") == "status" && text(event, "phase") == "failed";
}

const std::string damaged = "The settings could not be saved: the settings file is damaged.";
const std::string unwritable = "The settings could not be saved: the settings file or its folder cannot be written.";
const std::string notAFile = "The settings could not be saved: the settings path is not a regular file.";
const std::string sendingDisabled = "Video sending is disabled in Settings.";

// One way of giving a process settings it cannot write. `prepare` fills the
// folder that XDG_CONFIG_HOME names and may change how the process runs.
struct UnwritableSettings {
    const char *name;
    std::function<bool(const QString &config, KestrovaProcess &process)> prepare;
    // The failure each role ends in: the receiver's error, the camera's
    // message and error (a camera whose settings hold no "sending enabled"
    // fails before it writes anything).
    std::string receiverError;
    std::string cameraMessage;
    std::string cameraError;
};

bool writeSettingsFile(const QString &config, const QByteArray &content)
{
    QDir().mkpath(config + QStringLiteral("/Halvern"));
    QFile file(config + QStringLiteral("/Halvern/Kestrova.conf"));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Root writes through permission bits, so for root the folder becomes a
// read-only mount in a mount namespace of the process's own.
bool makeReadOnly(const QString &folder, KestrovaProcess &process)
{
    if (::geteuid() != 0)
        return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    process.setLauncher({ "unshare", "--mount", "--propagation", "private", "sh", "-c",
        "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"", folder });
    return true;
}

const UnwritableSettings unwritableCases[] = {
    { "BinaryGarbage",
        [](const QString &config, KestrovaProcess &) {
            static const char garbage[] = "[General]\nsendVideoEnabled=true\n\x89PNG\r\n\x1a\n\0\xff";
            return writeSettingsFile(config, QByteArray(garbage, sizeof garbage - 1));
        },
        damaged, "Could not connect to the receiver.", damaged },
    { "ReadOnlyFolder",
        [](const QString &config, KestrovaProcess &process) {
            return writeSettingsFile(config, "[General]\nsendVideoEnabled=true\n")
                && makeReadOnly(config + QStringLiteral("/Halvern"), process);
        },
        unwritable, "Could not connect to the receiver.", unwritable },
    { "ConfigHomeIsAFile",
        [](const QString &config, KestrovaProcess &) {
            QFile file(config);
            return file.open(QIODevice::WriteOnly);
        },
        unwritable, sendingDisabled, "send_video_disabled" },
    { "SettingsPathIsAFifo",
        [](const QString &config, KestrovaProcess &) {
            return QDir().mkpath(config + QStringLiteral("/Halvern"))
                && ::mkfifo(QFile::encodeName(config + QStringLiteral("/Halvern/Kestrova.conf")).constData(), 0600)
                == 0;
        },
        notAFile, sendingDisabled, "send_video_disabled" },
};

class HeadlessStartFailureTest : public testing::TestWithParam<UnwritableSettings> {
protected:
    // A process whose settings are prepared as the case says.
    std::unique_ptr<KestrovaProcess> makeProcess()
    {
        auto process = std::make_unique<KestrovaProcess>(
            QStringLiteral(KESTROVA_PROGRAM), QString(), QStringLiteral("1280x720@30"));
        const QString config = m_folder.filePath(QStringLiteral("config"));
        process->setEnvironmentValue(QStringLiteral("XDG_CONFIG_HOME"), config);
        EXPECT_TRUE(GetParam().prepare(config, *process));
        return process;
    }

    QTemporaryDir m_folder;
};

TEST_P(HeadlessStartFailureTest, TheReceiverFailsWithTheWriteErrorAndExits)
{
    const std::unique_ptr<KestrovaProcess> receiver = makeProcess();
    receiver->start({ "receive", "--json", "--quality", "720p30" });
    const Event failed = receiver->waitFor(isFailed, kStatusMs);
    EXPECT_EQ(text(failed, "message"), "Could not start the receiver.") << receiver->errors().toStdString();
    EXPECT_EQ(text(failed, "error"), GetParam().receiverError);
    EXPECT_EQ(receiver->waitForExit(kExitMs), 1);
    for (const Event &event : receiver->events())
        EXPECT_NE(text(event, "event"), "pairing");
}

TEST_P(HeadlessStartFailureTest, TheCameraFailsAndExits)
{
    const std::unique_ptr<KestrovaProcess> camera = makeProcess();
    camera->start({ "send", cameraLink, "--json" });
    const Event failed = camera->waitFor(isFailed, kStatusMs);
    EXPECT_EQ(text(failed, "message"), GetParam().cameraMessage) << camera->errors().toStdString();
    EXPECT_EQ(text(failed, "error"), GetParam().cameraError);
    EXPECT_EQ(camera->waitForExit(kExitMs), 1);
}

TEST_P(HeadlessStartFailureTest, ListingTheSettingsEnds)
{
    const std::unique_ptr<KestrovaProcess> settings = makeProcess();
    QString output;
    // runToEnd gives up (-1) on a command that does not end.
    EXPECT_NE(settings->runToEnd({ "settings", "list" }, &output), -1) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(UnwritableSettings, HeadlessStartFailureTest, testing::ValuesIn(unwritableCases),
    [](const testing::TestParamInfo<UnwritableSettings> &info) { return std::string(info.param.name); });

TEST(HeadlessExitCodeTest, AnUnusableLinkIsAUsageError)
{
    KestrovaProcess camera(QStringLiteral(KESTROVA_PROGRAM), QString(), QStringLiteral("1"));
    const QString token = QStringLiteral("SecretToken_0123456789ab");
    QString output;
    EXPECT_EQ(camera.runToEnd({ "send", QStringLiteral("kestrova://connect?host=h&port=0&token=") + token }, &output),
        2);
    EXPECT_TRUE(output.contains(QStringLiteral("The pairing code is incomplete."))) << output.toStdString();
    EXPECT_FALSE(output.contains(token)) << output.toStdString();
    EXPECT_EQ(camera.runToEnd({ "receive", "--stay", "--transport", "bluetooth" }), 2);
}

TEST(HeadlessExitCodeTest, WithStayAFailedStartKeepsWaitingUntilQuit)
{
    KestrovaProcess camera(QStringLiteral(KESTROVA_PROGRAM), QString(), QStringLiteral("1"));
    // Sending is off in a fresh settings folder: the start fails at once.
    camera.start({ "send", cameraLink, "--json", "--stay" });
    const Event failed = camera.waitFor(isFailed, kStatusMs);
    EXPECT_EQ(text(failed, "message"), sendingDisabled) << camera.errors().toStdString();
    // Still there to be told what to do.
    camera.write(QStringLiteral("nonsense\x1b[2J"));
    camera.write(QStringLiteral("quit"));
    EXPECT_EQ(camera.waitForExit(kExitMs), 0);
    EXPECT_TRUE(camera.errors().contains(QStringLiteral("unknown command \"nonsense?[2J\"")))
        << camera.errors().toStdString();
}

} // namespace
