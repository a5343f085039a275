// SPDX-License-Identifier: MIT
#include "data/services/webrtc/jitter_buffer_repair.h"

#include <QStringList>

#include <gst/gst.h>

namespace {
constexpr int kRetryAfterMs = 12;
}

void JitterBufferRepair::expectVideoOf(const QString &sdp)
{
    std::set<unsigned> found;
    bool video = false;
    for (const QString &raw : sdp.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("m=")))
            video = line.startsWith(QLatin1String("m=video "));
        else if (video && line.startsWith(QLatin1String("a=ssrc:"))) {
            bool ok = false;
            const unsigned ssrc = line.mid(7).section(QLatin1Char(' '), 0, 0).toUInt(&ok);
            if (ok)
                found.insert(ssrc);
        }
    }
    std::lock_guard lock(m_mutex);
    m_videoSsrcs.merge(found);
}

void JitterBufferRepair::configure(GstElement *jitterBuffer, unsigned ssrc)
{
    std::lock_guard lock(m_mutex);
    if (!m_videoSsrcs.count(ssrc))
        return;
    g_object_set(jitterBuffer, "do-retransmission", TRUE, "latency", guint(m_videoLatencyMs), nullptr);
    // A request whose retransmission did not come is sent again after this
    // long. The engine's own choice is twice the round trip it measured, but
    // that counts the wait for a feedback slot too, and left room for one
    // retry only within the jitter buffer; a LAN's round trip is a few ms.
    g_object_set(jitterBuffer, "rtx-retry-timeout", kRetryAfterMs, "rtx-min-retry-timeout", kRetryAfterMs, nullptr);
    // Only a hole behind a packet that came is a loss. Asking for the packet
    // due next as soon as it is late took a whole stream that was merely
    // delayed (a link whose delay stepped up) for lost: it was given up after
    // the latency, and the picture then waited a round trip of the new delay
    // for a key frame. A frame's last packet lost is still seen one frame
    // later, well within the latency.
    g_object_set(jitterBuffer, "rtx-next-seqnum", FALSE, nullptr);
    m_videoBuffers.push_back(GstElementPtr::ref(jitterBuffer));
}

void JitterBufferRepair::reapply()
{
    std::lock_guard lock(m_mutex);
    for (const GstElementPtr &buffer : m_videoBuffers)
        g_object_set(buffer.get(), "do-retransmission", TRUE, "latency", guint(m_videoLatencyMs), nullptr);
}

ReceiveRepairStatus JitterBufferRepair::status() const
{
    ReceiveRepairStatus status;
    std::lock_guard lock(m_mutex);
    for (const GstElementPtr &buffer : m_videoBuffers) {
        ++status.videoStreams;
        gboolean asking = FALSE;
        GstStructure *given = nullptr;
        g_object_get(buffer.get(), "do-retransmission", &asking, "stats", &given, nullptr);
        const auto stats = GstStructurePtr::adopt(given);
        if (asking)
            ++status.videoStreamsAskingAgain;
        guint64 value = 0;
        if (stats && gst_structure_get_uint64(stats.get(), "num-lost", &value))
            status.packetsLost += value;
        if (stats && gst_structure_get_uint64(stats.get(), "rtx-count", &value))
            status.retransmissionsAsked += value;
        if (stats && gst_structure_get_uint64(stats.get(), "rtx-success-count", &value))
            status.retransmissionsAnswered += value;
    }
    return status;
}

void JitterBufferRepair::clear()
{
    std::lock_guard lock(m_mutex);
    m_videoBuffers.clear();
    m_videoSsrcs.clear();
}
