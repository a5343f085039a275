// SPDX-License-Identifier: MIT
#include "data/services/signaling/page_request_channel.h"

#include "core/utils/constant_time.h"
#include "data/services/signaling/http_response.h"

#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace {

// Poll answers are never cached and never sniffed into something else.
constexpr QByteArrayView jsonHeaders = "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";

} // namespace

PageRequestChannel::PageRequestChannel(QByteArray session, QObject *parent)
    : QObject(parent), m_session(std::move(session)), m_pollTimer(new QTimer(this)), m_silenceTimer(new QTimer(this))
{
    m_pollTimer->setSingleShot(true);
    connect(m_pollTimer, &QTimer::timeout, this, &PageRequestChannel::flush);
    m_silenceTimer->setSingleShot(true);
    connect(m_silenceTimer, &QTimer::timeout, this, &PageRequestChannel::end);
    // The page's first poll follows its join at once.
    m_silenceTimer->start(silenceTimeout);
}

PageRequestChannel::~PageRequestChannel()
{
    if (m_poll)
        m_poll->abort();
}

bool PageRequestChannel::presents(const QByteArray &session) const
{
    return constantTimeEquals(m_session, session);
}

void PageRequestChannel::send(const QByteArray &message)
{
    if (m_closed)
        return;
    m_queue.append(message);
    m_queuedBytes += message.size();
    if (m_queuedBytes > maxQueuedBytes) {
        end();
        return;
    }
    if (m_poll)
        flush();
}

void PageRequestChannel::hold(QTcpSocket *socket)
{
    if (m_closed) {
        HttpResponse::sendAndClose(socket, HttpResponse::empty("410 Gone"));
        return;
    }
    if (m_poll)
        flush();
    socket->setParent(this);
    m_poll = socket;
    // A page that closes while its poll is held is gone; the silence timer
    // tells, since no poll follows.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (m_poll.data() != socket)
            return;
        m_poll.clear();
        m_pollTimer->stop();
        socket->deleteLater();
        m_silenceTimer->start(silenceTimeout);
    });
    m_silenceTimer->stop();
    if (!m_queue.isEmpty())
        flush();
    else
        m_pollTimer->start(pollHold);
}

void PageRequestChannel::close()
{
    m_closed = true;
    m_silenceTimer->stop();
    answerPoll(HttpResponse::empty("410 Gone"));
}

void PageRequestChannel::flush()
{
    // The queued objects joined into one JSON array, in the order sent.
    QByteArray body = "[";
    for (const QByteArray &message : std::as_const(m_queue)) {
        if (body.size() > 1)
            body += ',';
        body += message;
    }
    body += ']';
    m_queue.clear();
    m_queuedBytes = 0;
    answerPoll(HttpResponse::make("200 OK", "application/json", body, jsonHeaders));
}

void PageRequestChannel::answerPoll(const QByteArray &response)
{
    m_pollTimer->stop();
    QTcpSocket *socket = m_poll.data();
    if (!socket)
        return;
    m_poll.clear();
    disconnect(socket, nullptr, this, nullptr);
    // Handed to the writer, which deletes it after its linger: it must
    // outlive this channel, which a close may delete next.
    socket->setParent(parent());
    HttpResponse::sendAndClose(socket, response);
    if (!m_closed)
        m_silenceTimer->start(silenceTimeout);
}

void PageRequestChannel::end()
{
    if (m_closed)
        return;
    close();
    Q_EMIT ended();
}
