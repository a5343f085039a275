// SPDX-License-Identifier: MIT
// The USB bridge against fake "adb" programs: how ADB is found, how its
// listing is read, and that two runs never overlap.
#include "data/platform/process_runner.h"
#include "data/services/usb/usb_bridge_service.h"
#include "domain/errors/process_error.h"
#include "domain/errors/usb_bridge_exception.h"

#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;

// ADB's heading line. The cases join it with phone lines to build the text that the fake prints,
// and a case with the heading alone stands for a computer with no phone attached.
const QString header = QStringLiteral("List of devices attached\n");
const QString pixelLine = QStringLiteral(
    "R5CT30ABCDE            device usb:1-1.2 product:panther model:Pixel_7 device:panther transport_id:3\n");

// What one fake adb prints and how it ends.
struct AdbOutput {
    // The defaults let a case name just the values it cares about: `{ text }` is a run that prints
    // the text, exits with 0 and answers at once, and `{}` prints nothing at all.
    AdbOutput(QString out = {}, QString err = {}, int exit = 0, QString delay = {})
        : standardOutput(std::move(out)), standardError(std::move(err)), exitCode(exit), delaySeconds(std::move(delay))
    {
    }

    QString standardOutput;
    QString standardError;
    int exitCode;
    QString delaySeconds; // empty: answers at once
};

// Records every run in the log (%1) with the fake's own clock, then answers
// from the files beside it. Its PATH is its own, so the test's PATH can hold
// nothing but the fakes.
constexpr char fakeAdbScript[] = R"sh(#!/bin/sh
PATH=/usr/bin:/bin
here=$(dirname "$0")
echo "start $(date +%s%N) $here $*" >> "%1"
sleep "$(cat "$here/delay")"
cat "$here/stdout"
cat "$here/stderr" >&2
echo "end $(date +%s%N)" >> "%1"
exit "$(cat "$here/exit_code")"
)sh";

// The bridge with its program folder moved into the test's own directory.
class TestBridge : public UsbBridgeService {
public:
    // The using-declaration below sits in the public section, so tests can call resolveAdb
    // directly and see which adb was chosen without running a listing.
    explicit TestBridge(QString folder) : m_folder(std::move(folder)) { }
    using UsbBridgeService::resolveAdb;

protected:
    // The search looks in platform-tools below this folder before it tries the environment, the
    // home folder or PATH, so this override decides what the first candidate is.
    QString programFolder() const override { return m_folder; }

private:
    QString m_folder;
};

// Gives each test an empty directory tree and an environment that points into it. A test installs
// its fakes with installAdb, makes a bridge, and reads back through logLines what was run. Because
// the environment belongs to the whole process, TearDown has to put it back for the tests that
// follow.
class UsbBridgeAdbTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here leaves SetUp before anything is saved or changed. GoogleTest
        // then skips the test body but still runs TearDown, which finds an empty list and touches
        // nothing.
        ASSERT_TRUE(root.isValid());
        for (const char *name : { "PATH", "HOME", "ANDROID_HOME", "ANDROID_SDK_ROOT" }) {
            // qgetenv gives a null QByteArray for a variable that is not set. TearDown relies on
            // this to tell "was not set" from a value to restore.
            savedEnvironment.emplace_back(name, qgetenv(name));
        }
        // Nothing of the real machine (its own adb included) is visible.
        qputenv("PATH", folder(QStringLiteral("bin")).toLocal8Bit());
        // The search also looks in Android/Sdk/platform-tools below HOME, so HOME has to move
        // along with PATH or an SDK in the real home folder could be found.
        qputenv("HOME", folder(QStringLiteral("home")).toLocal8Bit());
        // Both variables start out unset. A test that wants them in the search sets them itself,
        // and TearDown restores them either way.
        qunsetenv("ANDROID_HOME");
        qunsetenv("ANDROID_SDK_ROOT");
    }

    void TearDown() override
    {
        for (const auto &[name, value] : savedEnvironment) {
            // Writing a null value back with qputenv would leave the variable set but empty, which
            // is not the state it was saved in.
            if (value.isNull()) {
                qunsetenv(name);
            } else {
                qputenv(name, value);
            }
        }
    }

    // Creates the folder as well as naming it, so a path put into PATH or HOME exists even when a
    // test installs nothing there. Asking again for an existing folder changes nothing.
    QString folder(const QString &relative) const
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(path);
        return path;
    }

    // The folder exists but holds no platform-tools until a test installs them, so by default the
    // search passes over it and goes on to the later places.
    QString programFolder() const { return folder(QStringLiteral("program")); }

    // Writes an executable "adb" into the folder; each run appends
    // "start <ns> <folder> <arguments>" and "end <ns>" to calls.log.
    QString installAdb(const QString &relativeFolder, const AdbOutput &output = {}) const
    {
        // Installing into the same folder again replaces the answer files, which the script reads
        // at each run. That is how the table tests change what adb says between two cases.
        const QDir dir(folder(relativeFolder));
        write(dir.filePath(QStringLiteral("stdout")), output.standardOutput);
        write(dir.filePath(QStringLiteral("stderr")), output.standardError);
        write(dir.filePath(QStringLiteral("exit_code")), QString::number(output.exitCode));
        // The script hands this file's content to sleep, which needs a number, so an empty delay
        // is written as "0".
        write(dir.filePath(QStringLiteral("delay")),
            output.delaySeconds.isEmpty() ? QStringLiteral("0") : output.delaySeconds);
        // Both %1 marks in the script become the log's path. The %s and %N of the date command
        // stay as they are, because arg() replaces only marks made of a percent sign and a number.
        const QString script = QString::fromLatin1(fakeAdbScript).arg(logPath());
        const QString path = dir.filePath(QStringLiteral("adb"));
        write(path, script);
        // A newly written file has no execute permission, and the search takes only files that can
        // be run. Write permission stays, so that a later installAdb can replace the script.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // The log lies in the root and not beside a fake, so runs of different fakes end up in one
    // file in the order they happened.
    QString logPath() const { return root.filePath(QStringLiteral("calls.log")); }

    // The file appears with the first run, so an empty list means that no fake has been started
    // yet. A finished run adds two lines, its start and its end.
    QStringList logLines() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The assertion marks the test as failed but leaves just this helper, not the test that called
    // it. The file is closed on return, which matters for the script: Linux refuses to run a
    // program that is still open for writing.
    static void write(const QString &path, const QString &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toLocal8Bit());
    }

    // The listing as "serial/model" texts.
    static QStringList listed(UsbBridgeService &bridge)
    {
        QStringList devices;
        for (const UsbDevicePtr &device : waitForTask(bridge.listDevices())) {
            devices << device->serial() + QLatin1Char('/') + device->model();
        }
        return devices;
    }

    // A listing that succeeds gives "(no failure)", so a comparison with an expected message fails
    // with readable text. Exceptions of a type not derived from UsbBridgeException pass through to
    // the test.
    static QString listingFailure(UsbBridgeService &bridge)
    {
        try {
            waitForTask(bridge.listDevices());
        } catch (const UsbBridgeException &error) {
            return error.message();
        }
        return QStringLiteral("(no failure)");
    }

    QTemporaryDir root;
    // The names are kept as bare pointers. That holds because they come from string literals in
    // SetUp, which live as long as the program.
    std::vector<std::pair<const char *, QByteArray>> savedEnvironment;
};

// A phone is listed when its state is "device" and its line names a model. An unauthorised phone
// beside a usable one is left out without an error, and a phone without a model field gives an
// empty list, not an exception.
TEST_F(UsbBridgeAdbTest, ReadsAuthorisedPhonesFromTheListing)
{
    struct Case {
        const char *name;
        QString standardOutput;
        QStringList expected;
    };
    // Fields may be parted by spaces or by a tab, and lines may end in CR LF. Text before the
    // heading is skipped, so the two daemon lines do not turn into phones.
    const std::vector<Case> cases {
        { "header and one phone", header + pixelLine + QStringLiteral("\n"), { "R5CT30ABCDE/Pixel_7" } },
        { "carriage returns", QString(header + pixelLine).replace(QStringLiteral("\n"), QStringLiteral("\r\n")),
            { "R5CT30ABCDE/Pixel_7" } },
        { "an authorised and an unauthorised phone",
            header + QStringLiteral("0A1B2C3D4E  unauthorized usb:1-2 transport_id:4\n") + pixelLine,
            { "R5CT30ABCDE/Pixel_7" } },
        { "two phones in the listing's order",
            header + pixelLine
                + QStringLiteral("emulator-5554\tdevice product:sdk_gphone64 model:sdk_gphone64_x86_64 device:emu64x "
                                 "transport_id:5\n"),
            { "R5CT30ABCDE/Pixel_7", "emulator-5554/sdk_gphone64_x86_64" } },
        { "daemon chatter before the header",
            QStringLiteral("* daemon not running; starting now at tcp:5037\n* daemon started successfully\n") + header
                + pixelLine,
            { "R5CT30ABCDE/Pixel_7" } },
        { "a phone without a model field", header + QStringLiteral("192.168.1.5:5555 device\n"), {} },
        { "no phone at all", header + QStringLiteral("\n"), {} },
    };
    installAdb(QStringLiteral("bin"));
    for (const Case &listing : cases) {
        SCOPED_TRACE(listing.name);
        installAdb(QStringLiteral("bin"), { listing.standardOutput });
        // A new bridge for each case keeps one listing's state out of the next.
        TestBridge bridge(programFolder());
        EXPECT_EQ(listed(bridge), listing.expected);
    }
    // A start line reads "start <ns> <folder> <arguments>", so the arguments come last. The -l
    // asks ADB for the long listing, the form that carries the model field.
    EXPECT_TRUE(logLines().constFirst().endsWith(QStringLiteral(" devices -l")));
}

// When no phone can be used, the bridge picks one reason to report. A failed exit code outweighs
// the listing itself: in the last case a usable phone is printed, but exit code 255 still makes
// the whole listing fail.
TEST_F(UsbBridgeAdbTest, ExplainsWhyNoPhoneIsUsable)
{
    const QString notAuthorized = QStringLiteral("The Android device has not authorized this computer. Unlock the "
                                                 "phone and accept the USB debugging prompt.");
    const QString cannotOpen = QStringLiteral("ADB can see the USB device but cannot open it. Connect the package "
                                              "raw-USB permission or install the distribution Android udev rules.");
    const QString offline
        = QStringLiteral("The Android device is offline. Reconnect the cable and authorize USB debugging again.");
    struct Case {
        const char *name;
        AdbOutput output;
        QString expected;
    };
    // The kind of problem decides, not its place in the listing. With AAA offline on the first
    // line and BBB unauthorized on the second, the message is about authorization. The text from
    // standard error is quoted without its closing line break.
    const std::vector<Case> cases {
        { "only an unauthorised phone",
            { header + QStringLiteral("0A1B2C3D4E\tunauthorized usb:1-2 transport_id:4\n") }, notAuthorized },
        { "no permissions",
            { header
                + QStringLiteral("0A1B2C3D4E  no permissions (missing udev rules? user is in the plugdev group); "
                                 "see the udev guide usb:1-2 transport_id:4\n") },
            cannotOpen },
        { "permission denied on standard error", { header, QStringLiteral("adb: usb_open: Permission denied\n") },
            cannotOpen },
        { "only an offline phone", { header + QStringLiteral("0A1B2C3D4E  offline usb:1-2 transport_id:4\n") },
            offline },
        { "unauthorised comes before offline",
            { header + QStringLiteral("AAA offline transport_id:1\nBBB unauthorized transport_id:2\n") },
            notAuthorized },
        { "permissions come before offline",
            { header + QStringLiteral("AAA offline transport_id:1\nBBB no permissions transport_id:2\n") },
            cannotOpen },
        { "a failed listing",
            { QString(), QStringLiteral("adb: failed to check server version: cannot connect to daemon\n"), 1 },
            QStringLiteral("ADB could not list connected devices: adb: failed to check server version: cannot "
                           "connect to daemon") },
        { "a failed listing that still printed a phone", { header + pixelLine, QStringLiteral("error: closed"), 255 },
            QStringLiteral("ADB could not list connected devices: error: closed") },
    };
    for (const Case &listing : cases) {
        SCOPED_TRACE(listing.name);
        installAdb(QStringLiteral("bin"), listing.output);
        TestBridge bridge(programFolder());
        EXPECT_EQ(listingFailure(bridge), listing.expected);
    }
}

// PATH and HOME point at empty folders here, so every place in the search comes up empty.
TEST_F(UsbBridgeAdbTest, WithoutAdbAnywhereTheSearchFailsAndIsTriedAgain)
{
    TestBridge bridge(programFolder());
    const QString noTools = QStringLiteral("This desktop build does not contain Android platform tools. Install adb "
                                           "(on Debian or Ubuntu, the adb package); Kestrova finds it by itself.");
    EXPECT_EQ(listingFailure(bridge), noTools);
    // A failed search leaves no path behind, and this lets the next listing search again instead
    // of repeating the old failure.
    EXPECT_EQ(bridge.adbPath(), std::nullopt);

    // A phone's tools installed later are found by the same bridge.
    const QString adb = installAdb(QStringLiteral("bin"), { header + pixelLine });
    EXPECT_THAT(listed(bridge), ElementsAre("R5CT30ABCDE/Pixel_7"));
    EXPECT_EQ(bridge.adbPath(), adb);
}

// The expected order is the program's own folder, ANDROID_HOME, ANDROID_SDK_ROOT, the SDK in the
// home folder, and PATH last. All five fakes are installed before the first search, so each hit
// has to win against the ones after it.
TEST_F(UsbBridgeAdbTest, FindsAdbInOrderAndKeepsTheFirstHit)
{
    qputenv("ANDROID_HOME", folder(QStringLiteral("android-home")).toLocal8Bit());
    qputenv("ANDROID_SDK_ROOT", folder(QStringLiteral("sdk-root")).toLocal8Bit());
    const QStringList expectedOrder {
        installAdb(QStringLiteral("program/platform-tools")),
        installAdb(QStringLiteral("android-home/platform-tools")),
        installAdb(QStringLiteral("sdk-root/platform-tools")),
        installAdb(QStringLiteral("home/Android/Sdk/platform-tools")),
        installAdb(QStringLiteral("bin")),
    };
    // A file that cannot be run is no candidate.
    const QString notExecutable = root.filePath(QStringLiteral("android-home/platform-tools/adb"));
    QFile::setPermissions(notExecutable, QFile::ReadOwner | QFile::WriteOwner);

    for (const QString &expected : expectedOrder) {
        // This file stays in its place without execute permission, so the searches after the first
        // one have to pass over it.
        if (expected == notExecutable) {
            continue;
        }
        // A bridge keeps the path it has found, so each step needs a new one to search again.
        TestBridge bridge(programFolder());
        EXPECT_EQ(waitForTask(bridge.resolveAdb()), expected);
        // Removing the hit makes the next candidate the best one. Once program/platform-tools/adb
        // is gone, the android-home file comes next but cannot be run, so the sdk-root one must be
        // found.
        QFile::remove(expected);
    }

    // Once found, ADB is not looked for again, even where a better hit appears.
    const QString onPath = installAdb(QStringLiteral("bin"));
    TestBridge bridge(programFolder());
    EXPECT_EQ(waitForTask(bridge.resolveAdb()), onPath);
    // This place comes first in the order, so a new bridge would choose it. The one that already
    // holds a path must still answer with the adb on PATH.
    installAdb(QStringLiteral("program/platform-tools"));
    EXPECT_EQ(waitForTask(bridge.resolveAdb()), onPath);
}

// The delay of 0.3 seconds keeps the first run busy while the second listing is already asked for,
// so runs that were not queued would show up as overlapping in the log.
TEST_F(UsbBridgeAdbTest, TwoListingsNeverOverlap)
{
    installAdb(QStringLiteral("bin"), { header + pixelLine, QString(), 0, QStringLiteral("0.3") });
    TestBridge bridge(programFolder());
    auto first = bridge.listDevices();
    auto second = bridge.listDevices();
    // The second listing is awaited first, so its turn must come without the caller having
    // collected the first result.
    EXPECT_EQ(waitForTask(std::move(second)).size(), 1);
    EXPECT_EQ(waitForTask(std::move(first)).size(), 1);

    // The fake's own clock: the second run starts only after the first ended.
    const QStringList lines = logLines();
    // Two runs write two lines each. Overlapping runs would log start, start, end, end, and the
    // check of the line's kind at index 1 would fail.
    ASSERT_EQ(lines.size(), 4);
    // Start and end lines share their first two fields, the kind and the time in nanoseconds, so
    // one reader serves both. A 64-bit integer has room for such a time.
    const auto stamp = [&](int index, const char *kind) {
        const QStringList fields = lines[index].split(QLatin1Char(' '));
        EXPECT_EQ(fields[0], QLatin1String(kind));
        return fields[1].toLongLong();
    };
    const qint64 firstStart = stamp(0, "start");
    const qint64 firstEnd = stamp(1, "end");
    const qint64 secondStart = stamp(2, "start");
    const qint64 secondEnd = stamp(3, "end");
    EXPECT_LT(firstStart, firstEnd);
    // Equal times are allowed here because the second run may start right after the first has
    // ended. Within a run the sleep lies between the two times, so there they must differ.
    EXPECT_LE(firstEnd, secondStart);
    EXPECT_LT(secondStart, secondEnd);
}

// Fails its first run as if the program could not be started.
class FirstRunFails : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments) override
    {
        // The count goes up before the throw, so the second call gets past this branch. As the
        // function is a coroutine, the exception is stored in the task and reaches whoever awaits
        // it, not the caller of run().
        if (m_runs++ == 0) {
            throw ProcessError(QStringLiteral("Could not start adb: permission denied"));
        }
        // The parameters are taken by value and live in the coroutine's own frame, so they can be
        // moved on to the real runner.
        co_return co_await ProcessRunner::run(std::move(program), std::move(arguments));
    }

private:
    int m_runs = 0;
};

// A queue that waits for the run before it could stay blocked, or pass the error on, when that run
// throws. The first caller must get the error and the second its one phone.
TEST_F(UsbBridgeAdbTest, AFailedRunReachesItsCallerAndTheQueueMovesOn)
{
    installAdb(QStringLiteral("bin"), { header + pixelLine, QString(), 0, QStringLiteral("0.1") });
    TestBridge bridge(programFolder());
    bridge.setProcessRunner(std::make_shared<FirstRunFails>());
    auto first = bridge.listDevices();
    auto second = bridge.listDevices();
    EXPECT_THROW(waitForTask(std::move(first)), ProcessError);
    EXPECT_EQ(waitForTask(std::move(second)).size(), 1);
}

// Both listings are queued before either is awaited, and both runs fail. Each caller must get an
// error of its own, and neither may be left waiting.
TEST_F(UsbBridgeAdbTest, AnAdbThatCannotStartFailsEveryQueuedListing)
{
    const QString adb = installAdb(QStringLiteral("bin"));
    // Rewriting the file keeps its execute permission, so the search still accepts it. It is the
    // start that fails, because the interpreter named in the first line does not exist.
    write(adb, QStringLiteral("#!/nonexistent/interpreter\n"));
    TestBridge bridge(programFolder());
    auto first = bridge.listDevices();
    auto second = bridge.listDevices();
    EXPECT_THROW(waitForTask(std::move(first)), ProcessError);
    EXPECT_THROW(waitForTask(std::move(second)), ProcessError);
}

TEST_F(UsbBridgeAdbTest, AHungProgramIsStoppedAtTheTimeLimit)
{
    // The fake would answer properly after 5 seconds, and the runner's limit is 200 milliseconds.
    // Without the limit the run would end with exit code 0 and nothing would be thrown.
    const QString adb = installAdb(QStringLiteral("bin"), { header + pixelLine, QString(), 0, QStringLiteral("5") });
    ProcessRunner runner(std::chrono::milliseconds(200));
    EXPECT_THROW(waitForTask(runner.run(adb, QStringList { QStringLiteral("devices") })), ProcessError);
}

// An exit code other than 0 is part of the result here and not an exception. Turning it into a
// failure is left to the code that uses the runner.
TEST_F(UsbBridgeAdbTest, RunnerPassesArgumentsUnchangedAndWithoutAShell)
{
    const QString adb = installAdb(QStringLiteral("bin"), { QStringLiteral("out"), QStringLiteral("err"), 3 });
    ProcessRunner runner;
    const ProcessResult result
        = waitForTask(runner.run(adb, QStringList { QStringLiteral("a b"), QStringLiteral("$(touch x);") }));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.standardOutput, QStringLiteral("out"));
    EXPECT_EQ(result.standardError, QStringLiteral("err"));
    // The script logs its arguments joined by spaces. A shell in between would have replaced
    // $(touch x) by the output of that command, so finding it word for word shows that none was
    // used.
    EXPECT_TRUE(logLines().constFirst().endsWith(QStringLiteral(" a b $(touch x);")));
}

} // namespace
