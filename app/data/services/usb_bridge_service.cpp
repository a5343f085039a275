// SPDX-License-Identifier: MIT
#include "data/services/usb_bridge_service.h"

#include "data/platform/process_runner.h"
#include "domain/errors/usb_bridge_exception.h"
#include "domain/models/pairing_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
    co_return QList<UsbDevicePtr> {};
}

QCoro::Task<UsbDevicePtr> UsbBridgeService::startReceiver(UsbDevicePtr)
{
    throw UsbBridgeException(QStringLiteral("USB receiving is unavailable on this platform."));
    co_return UsbDevicePtr {};
}

QCoro::Task<> UsbBridgeService::startSender(QString, QString, bool, bool)
{
    throw UsbBridgeException(QStringLiteral("USB sending is available on Android."));
    co_return;
}

QCoro::Task<> UsbBridgeService::setVideoGravity(bool)
{
    co_return;
}
QCoro::Task<> UsbBridgeService::stopLink()
{
    co_return;
}
QCoro::Task<> UsbBridgeService::requestLinkQuality(QString)
{
    co_return;
}

UsbNativeReply UsbBridgeService::handleNativeCall(const QString &, const QVariant &)
{
    return UsbNativeReply::success();
}

QCoro::Task<QString> UsbBridgeService::resolveAdb()
{
    co_return QString();
}

QCoro::Task<ProcessResult> UsbBridgeService::runAdb(QString path, QStringList arguments)
{
    co_return co_await m_processRunner->run(std::move(path), std::move(arguments));
}

QString UsbBridgeService::programFolder() const
{
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
}
