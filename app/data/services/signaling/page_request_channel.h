// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>

class QTcpSocket;
class QTimer;

// One camera page that signals over plain HTTPS requests instead of a
// WebSocket (Safari applies a user's certificate exception to pages and
// requests but not to secure sockets). The page posts its messages and keeps
// one long poll open for ours; this object queues ours, answers the poll and
// notices when the page is gone. Everything it holds is bounded: one poll,
// a queue of `maxQueuedBytes`, and `silenceTimeout` without a poll.
class PageRequestChannel : public QObject {
    Q_OBJECT

public:
    // How long a poll is held open when there is nothing to send.
    static constexpr std::chrono::milliseconds pollHold { 20000 };
    // A page that has no poll open for this long is gone.
    static constexpr std::chrono::milliseconds silenceTimeout { 10000 };
    // Messages waiting for the next poll; a page that lets more pile up is
    // not reading them.
    static constexpr qsizetype maxQueuedBytes = 1024 * 1024;

    // `session` is the secret the page presents with every request.
    explicit PageRequestChannel(QByteArray session, QObject *parent = nullptr);
    ~PageRequestChannel() override;

    bool presents(const QByteArray &session) const;

    // Queues one encoded message (a JSON object) for the page.
    void send(const QByteArray &message);
    // Takes the connection of a poll: answered at once when messages wait,
    // else when one comes or after `pollHold`. A poll still held is answered
    // first, so a page never holds two.
    void hold(QTcpSocket *socket);
    // Ends the channel from our side: a held poll is answered 410 Gone, which
    // the page reads as the receiver having left. Reports nothing.
    void close();

Q_SIGNALS:
    // The page went silent or overflowed its queue; not emitted for close().
    void ended();

private:
    void answerPoll(const QByteArray &response);
    void flush();
    void end();

    QByteArray m_session;
    QList<QByteArray> m_queue;
    qsizetype m_queuedBytes = 0;
    QPointer<QTcpSocket> m_poll;
    QTimer *m_pollTimer;
    QTimer *m_silenceTimer;
    bool m_closed = false;
};
