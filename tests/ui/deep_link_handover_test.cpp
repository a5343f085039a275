// SPDX-License-Identifier: MIT
// Two real kestrova processes: a later start hands its link to the window
// that already runs.
#include "support/qt_printers.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Starts the real program as child processes that share one runtime folder and one configuration
// folder, and judges them by their merged output and exit state. The shared runtime folder is what
// lets a later process meet the first. Both tests wait for the first process to say that it
// listens before they go on, since a link sent earlier might find no one to take it.
const QString usbLink
    = QStringLiteral("kestrova://connect?host=10.0.0.2&port=8090&token=abcdefghijklmnopqrstuvwx&transport=usb");

class DeepLinkHandOverTest : public testing::Test {
protected:
    std::unique_ptr<QProcess> start(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(KESTROVA_PROGRAM), arguments);
        // A failed start is reported but does not stop the test; the caller owns the process
        // either way.
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // Reads the process's output until `line` appears or the process ends.
    static bool waitForOutput(QProcess &process, QByteArray &output, const QByteArray &line)
    {
        // The caller keeps the buffer, so text read while waiting for one line still counts for a
        // later one. The 20 s limit holds for each read, not for the whole wait.
        while (!output.contains(line)) {
            if (!process.waitForReadyRead(20000))
                return false;
            output += process.readAll();
        }
        return true;
    }

    static void stop(QProcess &process)
    {
        // Killing leaves the program no chance to tidy up, which the second test needs in order to
        // have a socket left behind.
        process.kill();
        process.waitForFinished();
    }

    QTemporaryDir runtime;
    QTemporaryDir config;
};

TEST_F(DeepLinkHandOverTest, ALaterStartHandsItsLinkToTheRunningWindowAndEnds)
{
    auto first = start({});
    QByteArray firstOutput;
    ASSERT_TRUE(waitForOutput(*first, firstOutput, "Kestrova listens for pairing links")) << firstOutput.data();

    auto second = start({ usbLink });
    ASSERT_TRUE(second->waitForFinished(20000));
    // The exit code means something only after a normal exit, so this is checked first.
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(second->readAll().contains("Kestrova window opened")) << "the later start opens no window";

    // The link's transport=usb has to show up as the /camera/usb route in the first process,
    // although the second one received it.
    EXPECT_TRUE(waitForOutput(*first, firstOutput, "Kestrova pairing link opens /camera/usb")) << firstOutput.data();
    EXPECT_FALSE(firstOutput.contains("abcdefghijklmnopqrstuvwx")) << "the token stays out of the log";

    // Without a link a later start is a second window of its own.
    auto third = start({});
    QByteArray thirdOutput;
    EXPECT_TRUE(waitForOutput(*third, thirdOutput, "Kestrova window opened")) << thirdOutput.data();
    EXPECT_EQ(third->state(), QProcess::Running);
    EXPECT_FALSE(thirdOutput.contains("Kestrova listens")) << "the first window keeps the hand-overs";
    stop(*third);
    stop(*first);
}

TEST_F(DeepLinkHandOverTest, ASocketLeftByAKilledWindowIsTakenOverByTheNextStart)
{
    auto first = start({});
    QByteArray output;
    ASSERT_TRUE(waitForOutput(*first, output, "Kestrova listens for pairing links"));
    stop(*first);

    // The link finds no one to take it, so this start opens it itself.
    auto next = start({ usbLink });
    // A fresh buffer, so that the killed process's listening line cannot satisfy this wait.
    QByteArray nextOutput;
    EXPECT_TRUE(waitForOutput(*next, nextOutput, "Kestrova listens for pairing links")) << nextOutput.data();
    EXPECT_TRUE(waitForOutput(*next, nextOutput, "Kestrova pairing link opens /camera/usb")) << nextOutput.data();
    stop(*next);
}

} // namespace
