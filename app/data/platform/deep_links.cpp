// SPDX-License-Identifier: MIT
#include "data/platform/deep_links.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace {

// A pairing link is a few hundred bytes; anything far longer is not one and
// must not make the running instance buffer without bound.
constexpr qsizetype maxLinkBytes = 8192;
constexpr int handOverTimeoutMs = 3000;
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

} // namespace

DeepLinks::DeepLinks(std::optional<QUrl> initialLink, QObject *parent)
    : QObject(parent), m_initialLink(std::move(initialLink))
{
}

DeepLinks::~DeepLinks() = default;

QString DeepLinks::defaultServerName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("kestrova-links-") + qEnvironmentVariable("USERNAME");
#else
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime.isEmpty() ? QDir::tempPath() : runtime).filePath(QStringLiteral("kestrova-links"));
#endif
}

bool DeepLinks::isListening() const
{
    return m_server && m_server->isListening();
}

bool DeepLinks::listen(const QString &serverName)
{
    if (isListening())
        return true;
    // Ask first: a server made with socket options replaces an existing
    // socket file instead of failing, which would steal the running window's
    // hand-overs.
    QLocalSocket probe;
    probe.connectToServer(serverName);
    if (probe.waitForConnected(500)) {
        probe.disconnectFromServer();
        return false;
    }
    // Nobody answers: whatever is left there belongs to an instance that died.
    QLocalServer::removeServer(serverName);
    auto *server = new QLocalServer(this);
    // Only this user's processes may hand links to this window.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverName)) {
        qWarning().noquote() << "Kestrova cannot take pairing links from later starts:" << server->errorString();
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &DeepLinks::acceptConnection);
    return true;
}

void DeepLinks::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readLink(socket); });
        // A peer that connects and never finishes its line is dropped.
        QTimer::singleShot(handOverTimeoutMs, socket, [socket] { socket->abort(); });
        readLink(socket);
    }
}

void DeepLinks::readLink(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxLinkBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(maxLinkBytes + 1).trimmed();
    socket->write(acknowledgement);
    socket->disconnectFromServer();
    const QUrl link(QString::fromUtf8(line), QUrl::StrictMode);
    if (link.isValid() && !link.isEmpty())
        Q_EMIT linkReceived(link);
}

bool DeepLinks::forwardToRunningInstance(const QUrl &link, const QString &serverName)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(handOverTimeoutMs))
        return false;
    socket.write(link.toString(QUrl::FullyEncoded).toUtf8() + '\n');
    if (!socket.waitForBytesWritten(handOverTimeoutMs))
        return false;
    QByteArray reply;
    while (!reply.endsWith('\n') && socket.waitForReadyRead(handOverTimeoutMs))
        reply += socket.readAll();
    return reply == acknowledgement;
}

void DeepLinks::registerUrlScheme()
{
#ifdef Q_OS_WIN
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    QSettings classes(QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\kestrova"), QSettings::NativeFormat);
    classes.setValue(QStringLiteral("Default"), QStringLiteral("URL:Kestrova pairing link"));
    classes.setValue(QStringLiteral("URL Protocol"), QString());
    classes.setValue(QStringLiteral("shell/open/command/Default"), QStringLiteral("\"%1\" \"%2\"").arg(program, "%1"));
#endif
}
