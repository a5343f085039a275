// SPDX-License-Identifier: MIT
#include "data/services/usb/usb_bridge_service.h"

#include "data/services/usb/usb_bridge_listener.h"

#include "data/platform/process_runner.h"
#include "domain/errors/format_error.h"
#include "domain/errors/state_error.h"
#include "domain/errors/usb_bridge_exception.h"
#include "domain/models/pairing_info.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QStandardPaths>

#include <limits>

namespace {

const QString noPlatformTools = QStringLiteral("This desktop build does not contain Android platform tools.");
const QString listingFailed = QStringLiteral("ADB could not list connected devices: ");
const QString notAuthorized = QStringLiteral(
    "The Android device has not authorized this computer. Unlock the phone and accept the USB debugging prompt.");
const QString cannotOpenDevice = QStringLiteral("ADB can see the USB device but cannot open it. Connect the package "
                                                "raw-USB permission or install the distribution Android udev rules.");
const QString deviceOffline
    = QStringLiteral("The Android device is offline. Reconnect the cable and authorize USB debugging again.");
const QString receivingUnavailable = QStringLiteral("USB receiving is unavailable on this platform.");
const QString sendingOnAndroidOnly = QStringLiteral("USB sending is available on Android.");
const QString defaultDisconnectMessage = QStringLiteral("USB camera disconnected.");
const QString defaultSenderFailedMessage = QStringLiteral("The USB video stream stopped.");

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

// A call argument of the wrong type; the call is answered with an error.
struct BadArgument {
    QString message;
};

// The arguments of one usb_video call: a map with string keys, where a key may
// be missing. A null value counts as missing, as it does for the native side.
class CallArguments {
public:
    CallArguments(const QString &method, const QVariant &arguments) : m_method(method)
    {
        switch (arguments.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            break;
        case QMetaType::QVariantMap:
            m_values = arguments.toMap();
            break;
        case QMetaType::QVariantHash: {
            const QVariantHash hash = arguments.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
                m_values.insert(it.key(), it.value());
            }
            break;
        }
        default:
            throw BadArgument { QStringLiteral("The arguments of \"%1\" must be a map.").arg(method) };
        }
    }

    std::optional<int> integer(const QString &key) const
    {
        const QVariant value = m_values.value(key);
        bool inRange = false;
        qlonglong number = 0;
        switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return std::nullopt;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            number = value.toLongLong(&inRange);
            break;
        case QMetaType::ULongLong:
            inRange = value.toULongLong() <= qulonglong(std::numeric_limits<int>::max());
            number = qlonglong(value.toULongLong());
            break;
        default:
            throw BadArgument { wrongType(key, QStringLiteral("an integer")) };
        }
        if (!inRange || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
            throw BadArgument { QStringLiteral("The argument \"%1\" of \"%2\" is out of range.").arg(key, m_method) };
        }
        return int(number);
    }

    std::optional<QString> text(const QString &key) const
    {
        const QVariant value = m_values.value(key);
        switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return std::nullopt;
        case QMetaType::QString:
            return value.toString();
        default:
            throw BadArgument { wrongType(key, QStringLiteral("a string")) };
        }
    }

    // An empty report text would show the user an empty notice, so it reads
    // as no text and the caller's default applies.
    QString textOr(const QString &key, const QString &fallback) const
    {
        const std::optional<QString> value = text(key);
        return value && !value->trimmed().isEmpty() ? *value : fallback;
    }

private:
    QString wrongType(const QString &key, const QString &kind) const
    {
        return QStringLiteral("The argument \"%1\" of \"%2\" must be %3.").arg(key, m_method, kind);
    }

    QString m_method;
    QVariantMap m_values;
};

} // namespace

UsbBridgeService::UsbBridgeService(QObject *parent)
    : QObject(parent), m_processRunner(std::make_shared<ProcessRunner>()), m_adbQueue(QtFuture::makeReadyFuture())
{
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

    // One line per phone: the serial, its state, then key:value fields, e.g.
    // "R5CT1234  device usb:1-1 product:p model:Pixel_7 device:d transport_id:1".
    static const QRegularExpression devicePattern(QStringLiteral(R"(^(\S+)\s+device\s+.*\bmodel:(\S+))"));
    QList<UsbDevicePtr> devices;
    const QStringList lines = result.standardOutput.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = devicePattern.match(line.trimmed());
        if (match.hasMatch()) {
            devices.append(UsbDevice::create(match.captured(1), match.captured(2)));
        }
    }
    if (!devices.isEmpty()) {
        co_return devices;
    }

    // No usable phone: tell the user why, when ADB's output says so.
    const QString output = (result.standardOutput + QLatin1Char('\n') + result.standardError).toLower();
    if (output.contains(QLatin1String("unauthorized"))) {
        throw UsbBridgeException(notAuthorized);
    }
    if (output.contains(QLatin1String("no permissions")) || output.contains(QLatin1String("permission denied"))) {
        throw UsbBridgeException(cannotOpenDevice);
    }
    if (output.contains(QLatin1String("offline"))) {
        throw UsbBridgeException(deviceOffline);
    }
    co_return devices;
}

QCoro::Task<UsbDevicePtr> UsbBridgeService::startReceiver(UsbDevicePtr)
{
    // No native USB receiver exists in this build.
    throw UsbBridgeException(receivingUnavailable);
    co_return UsbDevicePtr {};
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
    co_return;
}
QCoro::Task<> UsbBridgeService::requestLinkQuality(QString)
{
    co_return;
}

UsbNativeReply UsbBridgeService::handleNativeCall(const QString &method, const QVariant &arguments)
{
    try {
        // Each branch reads every argument before it acts, so a call with a
        // wrong-typed argument changes nothing.
        if (method == QLatin1String("connected")) {
            const CallArguments args(method, arguments);
            const auto width = args.integer(QStringLiteral("width"));
            const auto height = args.integer(QStringLiteral("height"));
            const auto textureId = args.integer(QStringLiteral("textureId"));
            const auto frameRate = args.integer(QStringLiteral("frameRate"));
            const auto orientation = args.text(QStringLiteral("orientation"));
            m_usbTextureId = textureId;
            if (m_listener)
                m_listener->onUsbConnected(width, height, frameRate, orientation);
        } else if (method == QLatin1String("disconnected")) {
            const CallArguments args(method, arguments);
            const QString message = args.textOr(QStringLiteral("message"), defaultDisconnectMessage);
            m_usbTextureId.reset();
            if (m_listener)
                m_listener->onUsbDisconnected(message);
        } else if (method == QLatin1String("requestQuality")) {
            const auto quality = CallArguments(method, arguments).text(QStringLiteral("quality"));
            if (quality && m_listener)
                m_listener->onUsbQualityRequested(*quality);
        } else if (method == QLatin1String("requestOrientation")) {
            const auto orientation = CallArguments(method, arguments).text(QStringLiteral("orientation"));
            if (orientation && m_listener)
                m_listener->onUsbOrientationRequested(*orientation);
        } else if (method == QLatin1String("senderFailed")) {
            const QString message
                = CallArguments(method, arguments).textOr(QStringLiteral("message"), defaultSenderFailedMessage);
            if (m_listener)
                m_listener->onUsbSenderFailed(message);
        } else if (method == QLatin1String("stopRequested")) {
            if (m_listener)
                m_listener->onUsbStopRequested();
        } else if (method == QLatin1String("capabilities")) {
            const auto mask = CallArguments(method, arguments).integer(QStringLiteral("profileMask"));
            if (mask && m_listener)
                m_listener->onUsbCapabilities(*mask);
        } else if (method == QLatin1String("sourceRotation")) {
            const auto rotation = CallArguments(method, arguments).integer(QStringLiteral("rotation"));
            if (rotation && m_listener)
                m_listener->onUsbSourceRotation(*rotation);
        } else if (method == QLatin1String("startUsbPairing")) {
            const auto uri = CallArguments(method, arguments).text(QStringLiteral("uri"));
            if (uri && m_listener) {
                std::optional<PairingInfo> pairing;
                try {
                    pairing = PairingInfo::parse(*uri);
                } catch (const FormatError &) {
                    // A link that is not ours is dropped; the native side
                    // has nothing to do about it.
                }
                if (pairing)
                    m_listener->onUsbPairingRequested(*pairing);
            }
        }
        return UsbNativeReply::success();
    } catch (const BadArgument &bad) {
        return UsbNativeReply::error(QStringLiteral("bad_arguments"), bad.message);
    } catch (const std::exception &error) {
        // Whatever a handler raises, the native side still gets its one answer.
        qWarning().noquote() << "Kestrova USB video call" << method << "failed:" << error.what();
        return UsbNativeReply::error(QStringLiteral("call_failed"), QString::fromUtf8(error.what()));
    }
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
