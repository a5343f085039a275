// SPDX-License-Identifier: MIT
// The keep-screen-on lock against a screen saver service on a private D-Bus
// daemon that the test starts for itself.
#include "data/platform/keep_awake.h"
#include "support/wait_for_task.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QSet<uint> active;
    QStringList applications;

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &)
    {
        applications.append(application);
        // Counting up before use makes the first cookie 1, so a cookie left at 0 matches no grant.
        active.insert(++m_next);
        return m_next;
    }
    void UnInhibit(uint cookie)
    {
        active.remove(cookie);
        Q_EMIT released();
    }

Q_SIGNALS:
    void released();

private:
    uint m_next = 0;
};

class KeepAwakeTest : public testing::Test {
protected:
    void SetUp() override
    {
        daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        ASSERT_TRUE(daemon.waitForStarted());
        // The output may arrive in pieces, so read until a whole line is there: half an address
        // would not connect.
        while (!daemon.canReadLine())
            ASSERT_TRUE(daemon.waitForReadyRead(10000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("screen saver")));
        ASSERT_TRUE(bus->isConnected());
    }

    void offerScreenSaver()
    {
        ASSERT_TRUE(bus->registerObject(
            QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus->registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }

    bool waitForRelease() { return QCoro::waitFor(qCoro(&screenSaver, &FakeScreenSaver::released, 10s)).has_value(); }

    void TearDown() override
    {
        // Qt keeps connections by name and the next test uses this name again; without this it
        // would be handed the connection to the daemon killed below.
        if (bus)
            QDBusConnection::disconnectFromBus(QStringLiteral("screen saver"));
        daemon.kill();
        daemon.waitForFinished();
    }

    QProcess daemon;
    QString address;
    std::unique_ptr<QDBusConnection> bus;
    FakeScreenSaver screenSaver;
};

TEST_F(KeepAwakeTest, HoldsOffTheScreenSaverUntilReleased)
{
    offerScreenSaver();
    KeepAwake lock(address);
    waitForTask(lock.enable());
    EXPECT_EQ(screenSaver.active.size(), 1);
    EXPECT_EQ(screenSaver.applications, QStringList { QStringLiteral("Kestrova") });
    // Holding it twice asks once.
    waitForTask(lock.enable());
    EXPECT_EQ(screenSaver.applications.size(), 1);

    waitForTask(lock.release());
    ASSERT_TRUE(waitForRelease());
    EXPECT_TRUE(screenSaver.active.isEmpty());
}

TEST_F(KeepAwakeTest, AReleaseWhileTheGrantIsOnItsWayWins)
{
    offerScreenSaver();
    KeepAwake lock(address);
    // A QCoro task starts running when it is called, so the request is already under way when
    // release() comes in.
    QCoro::Task<> granting = lock.enable();
    waitForTask(lock.release());
    waitForTask(std::move(granting));
    ASSERT_TRUE(waitForRelease());
    EXPECT_EQ(screenSaver.applications.size(), 1);
    EXPECT_TRUE(screenSaver.active.isEmpty());
}

TEST_F(KeepAwakeTest, GoingAwayGivesTheGrantBack)
{
    offerScreenSaver();
    {
        KeepAwake lock(address);
        waitForTask(lock.enable());
        EXPECT_EQ(screenSaver.active.size(), 1);
    }
    ASSERT_TRUE(waitForRelease());
    EXPECT_TRUE(screenSaver.active.isEmpty());
}

TEST_F(KeepAwakeTest, WithoutAScreenSaverHoldingDoesNothing)
{
    KeepAwake lock(address);
    EXPECT_NO_THROW(waitForTask(lock.enable()));
    EXPECT_NO_THROW(waitForTask(lock.release()));
}

} // namespace

#include "keep_awake_test.moc"
