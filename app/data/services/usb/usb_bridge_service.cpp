// SPDX-License-Identifier: MIT
#include "data/services/usb/usb_bridge_service.h"

#include "data/platform/process_runner.h"
#include "data/services/usb/adb_commands.h"
#include "data/services/usb/adb_device_list.h"
#include "data/services/usb/usb_bridge_listener.h"
#include "core/utils/run_detached.h"
#include "domain/errors/kestrova_error.h"
#include "domain/errors/state_error.h"
#include "domain/errors/usb_bridge_exception.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>

namespace {

const QString noPlatformTools = QStringLiteral("This desktop build does not contain Android platform tools. "
                                               "Install adb (on Debian or Ubuntu, the adb package); Kestrova "
                                               "finds it by itself.");
const QString listingFailed = QStringLiteral("ADB could not list connected devices: ");
// How often the phone list is read while a USB session runs: a pulled cable
// must show within two seconds.
constexpr std::chrono::milliseconds devicePollInterval { 1000 };
const QString sendingOnAndroidOnly = QStringLiteral(
    "USB sending is available on Android. From a computer, send over Wi-Fi: scan the receiver's code.");

#ifdef Q_OS_WIN
const QString adbProgramName = QStringLiteral("adb.exe");
#else
const QString adbProgramName = QStringLiteral("adb");
#endif

bool isProgramFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

UsbBridgeService::UsbBridgeService(QObject *parent)
    : QObject(parent),
      m_processRunner(std::make_shared<ProcessRunner>()),
      m_watchTimer(new QTimer(this)),
      m_adbQueue(QtFuture::makeReadyFuture())
{
    m_watchTimer->setInterval(devicePollInterval);
    connect(m_watchTimer, &QTimer::timeout, this, [this] {
        if (!m_polling)
            runDetached(pollDevices(m_watch), "reading the USB phone list");
    });
}

void UsbBridgeService::setListener(UsbBridgeListener *listener)
{
    m_listener = listener;
    m_nativeCalls.setListener(listener);
}

UsbBridgeService::~UsbBridgeService() = default;

void UsbBridgeService::setProcessRunner(std::shared_ptr<ProcessRunner> runner)
{
    m_processRunner = std::move(runner);
}

QCoro::Task<QList<UsbDevicePtr>> UsbBridgeService::listDevices()
{
    const QPointer<UsbBridgeService> guard(this);
    const QString adb = co_await resolveAdb();
    if (!guard) {
        throw StateError(QStringLiteral("The USB bridge was closed."));
    }
    // Built outside the co_await: GCC 12 cannot keep a braced list alive in a
    // coroutine frame.
    QStringList arguments;
    arguments << QStringLiteral("devices") << QStringLiteral("-l");
    const ProcessResult result = co_await runAdb(adb, std::move(arguments));
    if (result.exitCode != 0) {
        throw UsbBridgeException(listingFailed + result.standardError.trimmed());
    }

    co_return AdbDeviceList::parse(result.standardOutput, result.standardError);
}

void UsbBridgeService::watchDevices(QList<UsbDevicePtr> known)
{
    ++m_watch;
    m_watchedSerials.clear();
    for (const UsbDevicePtr &device : std::as_const(known))
        m_watchedSerials.append(device->serial());
    m_watchedProblem.clear();
    m_watchTimer->start();
}

QCoro::Task<> UsbBridgeService::pollDevices(quint64 watch)
{
    QPointer<UsbBridgeService> guard(this);
    m_polling = true;
    QList<UsbDevicePtr> devices;
    QString problem;
    try {
        devices = co_await listDevices();
    } catch (const KestrovaError &error) {
        problem = error.text();
    }
    if (!guard)
        co_return;
    m_polling = false;
    if (watch != m_watch || !m_watchTimer->isActive())
        co_return;
    QStringList serials;
    for (const UsbDevicePtr &device : std::as_const(devices))
        serials.append(device->serial());
    if (serials == m_watchedSerials && problem == m_watchedProblem)
        co_return;
    m_watchedSerials = serials;
    m_watchedProblem = problem;
    if (m_listener)
        m_listener->onUsbDevicesChanged(devices, problem);
}

QCoro::Task<> UsbBridgeService::openTunnels(UsbDevicePtr device, QList<quint16> ports)
{
    QPointer<UsbBridgeService> guard(this);
    co_await closeTunnels();
    if (!guard)
        throw StateError(QStringLiteral("The USB bridge was closed."));
    const QString adb = co_await resolveAdb();
    if (!guard)
        throw StateError(QStringLiteral("The USB bridge was closed."));
    m_tunnelSerial = device->serial();
    for (const quint16 port : std::as_const(ports)) {
        const ProcessResult result = co_await runAdb(adb, AdbCommands::reverse(device->serial(), port));
        if (!guard)
            throw StateError(QStringLiteral("The USB bridge was closed."));
        if (result.exitCode != 0) {
            const QString reason = AdbCommands::failureReason(result);
            co_await closeTunnels();
            throw UsbBridgeException(QStringLiteral("The USB tunnel to the phone could not be made: %1").arg(reason));
        }
        m_tunnelPorts.append(port);
    }
}

QCoro::Task<> UsbBridgeService::openInBrowser(UsbDevicePtr device, QString address)
{
    QPointer<UsbBridgeService> guard(this);
    const QString adb = co_await resolveAdb();
    if (!guard)
        throw StateError(QStringLiteral("The USB bridge was closed."));
    // The camera over the cable must be a browser whose WebRTC dials the
    // tunnel's loopback end: Chrome does, Firefox (in our runs) does not. So
    // Chrome first where the phone has it, else the phone's own browser.
    const QString chrome = QStringLiteral("com.android.chrome");
    ProcessResult result = co_await runAdb(adb, AdbCommands::openInBrowser(device->serial(), address, chrome));
    if (!guard)
        throw StateError(QStringLiteral("The USB bridge was closed."));
    if (AdbCommands::browserOpenFailure(result))
        result = co_await runAdb(adb, AdbCommands::openInBrowser(device->serial(), address));
    if (const std::optional<QString> failure = AdbCommands::browserOpenFailure(result))
        throw UsbBridgeException(QStringLiteral("The phone did not open the camera page: %1").arg(*failure));
}

QCoro::Task<> UsbBridgeService::closeTunnels()
{
    QPointer<UsbBridgeService> guard(this);
    const QString serial = std::exchange(m_tunnelSerial, QString());
    const QList<quint16> ports = std::exchange(m_tunnelPorts, {});
    if (ports.isEmpty() || !m_adbPath)
        co_return;
    const QString adb = *m_adbPath;
    for (const quint16 port : ports) {
        // A phone that was unplugged took its tunnels with it, and ADB says
        // so; there is nothing else to do about a tunnel that will not go.
        try {
            const ProcessResult result = co_await runAdb(adb, AdbCommands::removeReverse(serial, port));
            if (result.exitCode != 0)
                qInfo().noquote() << "Kestrova USB: tunnel" << port << "not removed:" << AdbCommands::failureReason(result);
        } catch (const KestrovaError &error) {
            qInfo().noquote() << "Kestrova USB: tunnel" << port << "not removed:" << error.text();
        }
        if (!guard)
            co_return;
    }
}

QCoro::Task<> UsbBridgeService::startSender(QString, QString, bool, bool)
{
    // Only an Android build has the native USB sender.
    throw UsbBridgeException(sendingOnAndroidOnly);
    co_return;
}

// Without a native USB half there is nothing to pass these on to.
QCoro::Task<> UsbBridgeService::setVideoGravity(bool)
{
    co_return;
}
QCoro::Task<> UsbBridgeService::stop()
{
    ++m_watch;
    m_watchTimer->stop();
    co_await closeTunnels();
}
QCoro::Task<> UsbBridgeService::requestLinkQuality(QString)
{
    co_return;
}

UsbNativeReply UsbBridgeService::handleNativeCall(const QString &method, const QVariant &arguments)
{
    return m_nativeCalls.handle(method, arguments);
}

QCoro::Task<QString> UsbBridgeService::resolveAdb()
{
    if (m_adbPath) {
        // QCoro moves from what co_return names: hand out a copy, or the
        // remembered path is gone after the first run.
        const QString found = *m_adbPath;
        co_return found;
    }

    QStringList candidates { QDir(programFolder()).filePath(QStringLiteral("platform-tools/") + adbProgramName) };
#ifndef Q_OS_WIN
    // Where Android's SDK tools usually live on a developer's desktop.
    for (const char *variable : { "ANDROID_HOME", "ANDROID_SDK_ROOT" }) {
        const QString root = qEnvironmentVariable(variable);
        if (!root.isEmpty()) {
            candidates.append(QDir(root).filePath(QStringLiteral("platform-tools/") + adbProgramName));
        }
    }
#ifdef Q_OS_MACOS
    candidates.append(QDir::home().filePath(QStringLiteral("Library/Android/sdk/platform-tools/") + adbProgramName));
#else
    candidates.append(QDir::home().filePath(QStringLiteral("Android/Sdk/platform-tools/") + adbProgramName));
#endif
#endif
    for (const QString &candidate : std::as_const(candidates)) {
        if (isProgramFile(candidate)) {
            m_adbPath = QFileInfo(candidate).absoluteFilePath();
            const QString found = *m_adbPath;
            co_return found;
        }
    }

#ifdef Q_OS_WIN
    // where.exe knows the search rules of the Windows shell (PATHEXT, App Paths).
    const QPointer<UsbBridgeService> guard(this);
    const auto runner = m_processRunner;
    const ProcessResult where = co_await runner->run(QStringLiteral("where.exe"), QStringList(adbProgramName));
    const QString paths = where.standardOutput.trimmed();
    if (where.exitCode != 0 || paths.isEmpty()) {
        throw UsbBridgeException(noPlatformTools);
    }
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    const QString found = paths.split(lineBreaks).constFirst();
    if (guard) {
        m_adbPath = found;
    }
    co_return found;
#else
    const QString found = QStandardPaths::findExecutable(adbProgramName);
    if (found.isEmpty()) {
        throw UsbBridgeException(noPlatformTools);
    }
    m_adbPath = found;
    co_return found;
#endif
}

QCoro::Task<ProcessResult> UsbBridgeService::runAdb(QString path, QStringList arguments)
{
    // Chain behind the run queued last; ADB's server does not cope well with
    // clients racing each other, and a listing must see a settled state.
    const QFuture<void> predecessor = m_adbQueue;
    QPromise<void> done;
    done.start();
    m_adbQueue = done.future();
    const auto runner = m_processRunner;

    // Whether the run succeeds or fails, the next one may go.
    struct FinishOnExit {
        QPromise<void> &promise;
        ~FinishOnExit() { promise.finish(); }
    } finishOnExit { done };

    co_await predecessor;
    co_return co_await runner->run(std::move(path), std::move(arguments));
}

QString UsbBridgeService::programFolder() const
{
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
}
