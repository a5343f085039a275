// SPDX-License-Identifier: MIT
// A USB session's ADB work against a fake "adb" that answers each command the
// way ADB does: the tunnels of a session and their removal, the camera page
// opened on the phone, and the phone list watched for a pulled cable.
#include "data/services/usb/usb_bridge_listener.h"
#include "data/services/usb/usb_bridge_service.h"
#include "domain/errors/usb_bridge_exception.h"

#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Logs its arguments, then answers from files in its folder: "devices" for
// the listing, "reverse_error" (a port it refuses and ADB's complaint) and
// "am" for `shell am start` (its output; "am_exit" its exit code).
constexpr char fakeAdbScript[] = R"sh(#!/bin/sh
PATH=/usr/bin:/bin
here=$(dirname "$0")
echo "$*" >> "$here/calls"
case "$*" in
"devices -l") cat "$here/devices" ;;
*" reverse --remove "*) ;;
*" reverse "*)
    if [ -f "$here/reverse_error" ] && echo "$*" | grep -q "$(head -n1 "$here/reverse_error")"; then
        tail -n +2 "$here/reverse_error" >&2
        exit 1
    fi ;;
*" shell am start "*) cat "$here/am"; exit "$(cat "$here/am_exit" 2>/dev/null || echo 0)" ;;
*) echo "adb: usage: unknown command $1" >&2; exit 1 ;;
esac
)sh";

const QString header = QStringLiteral("List of devices attached\n");
// Carries the serial and model of the fixture's phone, so the listing that SetUp installs shows
// that phone as connected and usable.
const QString pixelLine = QStringLiteral("R5CT30ABCDE   device usb:1-1 product:panther model:Pixel_7 device:panther\n");
// The & matters: a shell would read it, unquoted, as the end of a command, so this address reaches
// the phone whole only if it is quoted on the way.
const QString pageAddress = QStringLiteral("http://localhost:27383/#token=AbC-_0123456789abcdefghij&quality=720p30");

class TestBridge : public UsbBridgeService {
public:
    explicit TestBridge(QString folder) : m_folder(std::move(folder)) { }

protected:
    // The tests pass the fixture's root here, and the bridge then finds the fake in platform-tools
    // below it.
    QString programFolder() const override { return m_folder; }

private:
    QString m_folder;
};

// Keeps the phone lists the watch reports.
class DeviceReports : public UsbBridgeListener {
public:
    // Flattens a report into "serials|problem", so a whole history can be compared as one list.
    // "R5CT30ABCDE|" is one phone without a problem, and "|" is no phone and no problem.
    void onUsbDevicesChanged(const QList<UsbDevicePtr> &devices, const QString &problem) override
    {
        QStringList serials;
        for (const UsbDevicePtr &device : devices)
            serials.append(device->serial());
        reports.append(serials.join(u',') + u'|' + problem);
    }
    // These tests look at phone lists alone, so the other events of a session are dropped.
    void onUsbConnected(std::optional<int>, std::optional<int>, std::optional<int>, std::optional<QString>) override { }
    void onUsbDisconnected(const QString &) override { }
    void onUsbQualityRequested(const QString &) override { }
    void onUsbOrientationRequested(const QString &) override { }
    void onUsbSourceRotation(int) override { }
    void onUsbPairingRequested(const PairingInfo &) override { }
    void onUsbSenderFailed(const QString &) override { }
    void onUsbCapabilities(int) override { }
    void onUsbStopRequested() override { }

    QStringList reports;
};

// One fake adb serves a whole test and reads its answer files anew at each run. A test therefore
// changes what ADB says by writing a file, even while a bridge is at work, and checks in calls()
// what the bridge asked for.
class UsbBridgeTunnelTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The bridge finds this adb beside the program, before any other.
        QDir().mkpath(tools());
        const QString adb = tools() + QStringLiteral("/adb");
        write(adb, QString::fromLatin1(fakeAdbScript));
        QFile::setPermissions(adb, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // By default the phone is connected and opening a page succeeds. Without an am_exit file
        // the script ends that command with 0.
        write(tools() + QStringLiteral("/devices"), header + pixelLine);
        write(tools() + QStringLiteral("/am"),
            QStringLiteral("Starting: Intent { act=android.intent.action.VIEW dat=http://localhost:27383/... }\n"));
    }

    QString tools() const { return root.filePath(QStringLiteral("platform-tools")); }

    // One line for each run, with its arguments joined by spaces. The file is missing until the
    // first run, so an empty list means that adb was not started.
    QStringList calls() const
    {
        QFile log(tools() + QStringLiteral("/calls"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The script appends to its log, so the log is removed when a test wants to see just the
    // commands of its next step. A missing file is no problem.
    void forgetCalls() const { QFile::remove(tools() + QStringLiteral("/calls")); }

    static void write(const QString &path, const QString &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toLocal8Bit());
    }

    // Takes a task with any result type, since just the failure matters. A task that succeeds
    // gives "(no failure)", and exceptions that are not a UsbBridgeException pass on to the test.
    template <typename T> static QString failureOf(QCoro::Task<T> task)
    {
        try {
            waitForTask(std::move(task));
        } catch (const UsbBridgeException &error) {
            return error.message();
        }
        return QStringLiteral("(no failure)");
    }

    QTemporaryDir root;
    // The serial is what the expected commands name after -s.
    const UsbDevicePtr phone = UsbDevice::create(QStringLiteral("R5CT30ABCDE"), QStringLiteral("Pixel_7"));
};

TEST_F(UsbBridgeTunnelTest, TunnelsAreMadeForEachPortAndRemovedWhenTheSessionStops)
{
    TestBridge bridge(root.path());
    // The same port number is used at both ends: 27383 becomes "reverse tcp:27383 tcp:27383",
    // first the phone's side and then the computer's. The commands must come in the order of the
    // ports given.
    waitForTask(bridge.openTunnels(phone, { 27383, 27384 }));
    EXPECT_EQ(calls(),
        (QStringList { QStringLiteral("-s R5CT30ABCDE reverse tcp:27383 tcp:27383"),
            QStringLiteral("-s R5CT30ABCDE reverse tcp:27384 tcp:27384") }));

    forgetCalls();
    // The bridge remembers which tunnels it made, so stop() needs no list. A removal names just
    // the port on the phone's side.
    waitForTask(bridge.stop());
    EXPECT_EQ(calls(),
        (QStringList { QStringLiteral("-s R5CT30ABCDE reverse --remove tcp:27383"),
            QStringLiteral("-s R5CT30ABCDE reverse --remove tcp:27384") }));
    // Removed once: a second stop has nothing left to remove.
    forgetCalls();
    waitForTask(bridge.stop());
    EXPECT_EQ(calls(), QStringList());
}

TEST_F(UsbBridgeTunnelTest, ATunnelThatCannotBeMadeTakesTheOthersWithIt)
{
    // The first line is the text that makes the fake refuse, and the rest is what it then prints
    // as its error. So 27383 succeeds and 27384 fails, while the script answers removals before it
    // looks at this file.
    write(tools() + QStringLiteral("/reverse_error"),
        QStringLiteral("tcp:27384\nadb: error: device 'R5CT30ABCDE' not found\n"));
    TestBridge bridge(root.path());
    // ADB's own "adb: error: " is cut off before its complaint is put behind the bridge's
    // sentence.
    EXPECT_EQ(failureOf(bridge.openTunnels(phone, { 27383, 27384 })),
        QStringLiteral("The USB tunnel to the phone could not be made: device 'R5CT30ABCDE' not found"));
    // Just the first tunnel existed when the second failed, so it is the one to take back, and
    // that has to happen before the failure reaches the caller.
    EXPECT_EQ(calls().constLast(), QStringLiteral("-s R5CT30ABCDE reverse --remove tcp:27383"));
    forgetCalls();
    // The removed tunnel must also be forgotten, or stop() would ask ADB to remove it a second
    // time.
    waitForTask(bridge.stop());
    EXPECT_EQ(calls(), QStringList());
}

// The exit code cannot settle whether the page opened, as am may end with 0 after an error. The
// output has to be read as well.
TEST_F(UsbBridgeTunnelTest, ThePageOpensInThePhonesBrowserOrSaysWhyNot)
{
    struct Case {
        const char *name;
        QString output;
        int exitCode;
        QString failure;
    };
    const QString noFailure = QStringLiteral("(no failure)");
    const QString prefix = QStringLiteral("The phone did not open the camera page: ");
    // A "Starting" line without an error counts as opened, even with the warning about an existing
    // task. Otherwise the complaint is quoted, with "adb: error: " cut off where it is present.
    // Output that says neither gets a fixed sentence, so the terminal control codes in the last
    // case do not reach the message.
    const std::vector<Case> cases {
        { "opened", QStringLiteral("Starting: Intent { act=android.intent.action.VIEW }\n"), 0, noFailure },
        { "brought the browser to the front",
            QStringLiteral("Starting: Intent { act=android.intent.action.VIEW }\nWarning: Activity not started, its "
                           "current task has been brought to the front\n"),
            0, noFailure },
        { "no browser (am still ends with 0)",
            QStringLiteral("Starting: Intent { act=android.intent.action.VIEW }\nError: Activity not started, unable "
                           "to resolve Intent { act=android.intent.action.VIEW }\n"),
            0,
            prefix
                + QStringLiteral(
                    "Error: Activity not started, unable to resolve Intent { act=android.intent.action.VIEW }") },
        { "refused by the phone's policy", QStringLiteral("Security exception: Permission Denial: starting Intent\n"),
            0, prefix + QStringLiteral("Security exception: Permission Denial: starting Intent") },
        { "adb's own failure", QStringLiteral("adb: error: device offline\n"), 1, prefix + QStringLiteral("device offline") },
        { "garbage on the terminal", QStringLiteral("\x1b[2J\x1b[Hhello\n"), 0,
            prefix + QStringLiteral("the phone did not say it opened anything") },
    };
    // One bridge and one call log serve all the cases, and the counts at the end add up over all
    // six.
    TestBridge bridge(root.path());
    for (const Case &answer : cases) {
        SCOPED_TRACE(answer.name);
        write(tools() + QStringLiteral("/am"), answer.output);
        write(tools() + QStringLiteral("/am_exit"), QString::number(answer.exitCode));
        EXPECT_EQ(failureOf(bridge.openInBrowser(phone, pageAddress)), answer.failure);
    }
    // The address reaches the phone's shell as one quoted word, for Chrome
    // first and then, when Chrome cannot take it, for any browser.
    const QString intent = QStringLiteral(
        "-s R5CT30ABCDE shell am start -a android.intent.action.VIEW -c android.intent.category.BROWSABLE");
    // With -p the intent goes to the named package alone, and without it Android may choose any
    // app that takes the address.
    const QString forChrome = intent + QStringLiteral(" -p com.android.chrome -d '") + pageAddress + u'\'';
    const QString forAny = intent + QStringLiteral(" -d '") + pageAddress + u'\'';
    const QStringList asked = calls();
    // Opened at once (two cases), then asked twice for each of the four failures.
    EXPECT_EQ(asked.count(forChrome), 6);
    // Each of the six cases asks Chrome, and the four that fail ask once more without a package,
    // which makes ten calls in all.
    EXPECT_EQ(asked.count(forAny), 4);
    // The first two cases open at once, so their calls follow each other with no second attempt in
    // between.
    EXPECT_EQ(asked.mid(0, 2), (QStringList { forChrome, forChrome }));
}

TEST_F(UsbBridgeTunnelTest, AnAddressThePhonesShellWouldReadAsCommandsIsNeverSent)
{
    TestBridge bridge(root.path());
    // Each address breaks a rule in its own way: a quote that would end the quoted word, a command
    // substitution, a space, and a scheme other than http.
    for (const QString &address : { QStringLiteral("http://localhost:1/'; reboot; '"),
             QStringLiteral("http://localhost:1/$(reboot)"), QStringLiteral("http://localhost:1/ x"),
             QStringLiteral("file:///sdcard/x") }) {
        EXPECT_EQ(failureOf(bridge.openInBrowser(phone, address)),
            QStringLiteral("The camera page's address cannot be handed to the phone."));
    }
    // The refusal must come before adb is started, so not even a harmless command may show up in
    // the log.
    EXPECT_EQ(calls(), QStringList());
}

TEST_F(UsbBridgeTunnelTest, TheWatchReportsAPulledCableAnUntrustedPhoneAndItsReturn)
{
    TestBridge bridge(root.path());
    DeviceReports listener;
    bridge.setListener(&listener);
    // The phone is handed over as already known, so the listing from SetUp, which shows the same
    // phone, is no change. The first report is therefore the empty list after the cable is pulled.
    bridge.watchDevices({ phone });
    // qWaitFor keeps the event loop running while it waits, which the watch needs to do its work.
    // It returns as soon as the count is reached, or false after 5 seconds.
    const auto reportsReach = [&](qsizetype count) {
        return QTest::qWaitFor([&] { return listener.reports.size() >= count; }, 5000);
    };

    write(tools() + QStringLiteral("/devices"), header + QStringLiteral("\n"));
    // Each state has to be reported before the next is written. Two quick changes could fall
    // between two looks at the list, and one of them would go unseen.
    ASSERT_TRUE(reportsReach(1));
    // The list of usable phones stays empty here and just the problem text changes, yet that
    // counts as news and makes a second report.
    write(tools() + QStringLiteral("/devices"), header + QStringLiteral("R5CT30ABCDE\tunauthorized usb:1-1\n"));
    ASSERT_TRUE(reportsReach(2));
    write(tools() + QStringLiteral("/devices"), header + pixelLine);
    ASSERT_TRUE(reportsReach(3));
    EXPECT_EQ(listener.reports,
        (QStringList { QStringLiteral("|"),
            QStringLiteral("|The Android device has not authorized this computer. Unlock the phone and accept the USB "
                           "debugging prompt."),
            QStringLiteral("R5CT30ABCDE|") }));

    // Unchanged lists are no news, and a stopped watch says nothing more.
    QTest::qWait(1500);
    EXPECT_EQ(listener.reports.size(), 3);
    // The watch is stopped before the list changes again, so the empty list written next is a real
    // change that must go unreported.
    waitForTask(bridge.stop());
    write(tools() + QStringLiteral("/devices"), header + QStringLiteral("\n"));
    // Gives a watch that was still running the time to notice the change, so the unchanged count
    // means something.
    QTest::qWait(1500);
    EXPECT_EQ(listener.reports.size(), 3);
}

} // namespace
