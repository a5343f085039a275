// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QLocalServer;
class QLocalSocket;

// The desktop's deep-link listener. The operating system starts `kestrova LINK`
// for a kestrova: link (the scheme is registered by the installed .desktop file,
// or the per-user URL protocol key on Windows). The first instance listens on a
// per-user local socket; a later start given a link hands it over there and
// exits, so the link opens in the window the user already has.
class DeepLinks : public QObject {
    Q_OBJECT

public:
    static inline const QString scheme = QStringLiteral("kestrova");

    explicit DeepLinks(std::optional<QUrl> initialLink = std::nullopt, QObject *parent = nullptr);
    ~DeepLinks() override;

    // The link this process was started with, if any.
    const std::optional<QUrl> &initialLink() const { return m_initialLink; }

    // Accepts hand-overs from later starts. Returns false when another
    // instance already listens; a socket left behind by an instance that died
    // is replaced.
    bool listen(const QString &serverName = defaultServerName());
    bool isListening() const;

    // Gives `link` to the running instance; true once that instance has
    // acknowledged it. Blocks for a bounded time: it runs before any window.
    static bool forwardToRunningInstance(const QUrl &link, const QString &serverName = defaultServerName());

    // Per user: in the runtime directory on Unix, a per-user pipe name on Windows.
    static QString defaultServerName();

    // Windows: makes kestrova: links start this program (HKCU URL protocol).
    // Elsewhere the installed .desktop file does this.
    static void registerUrlScheme();

Q_SIGNALS:
    // A link handed over by a later start while this instance runs.
    void linkReceived(const QUrl &link);

private:
    void acceptConnection();
    void readLink(QLocalSocket *socket);

    std::optional<QUrl> m_initialLink;
    QLocalServer *m_server = nullptr;
};
