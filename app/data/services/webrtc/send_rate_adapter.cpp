// SPDX-License-Identifier: MIT
#include "data/services/webrtc/send_rate_adapter.h"

#include "data/services/webrtc/rtp_sender.h"

#include <QDebug>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

// Turns what the RTP session reports about the link into bitrate, size and key frame orders for
// the video senders. Session notifications add to a mutex-guarded tally; a timer tick drains it,
// falls back on receiver reports when the tally covered no packets, and feeds one link report to a
// controller per sender. Controllers and report baselines persist between ticks, since both work
// on changes over time.
constexpr int kTickMs = 500;
// A change of the target smaller than this is not worth a log line.
constexpr double kLoggedChange = 0.1;

} // namespace

// Sums of the transport-wide feedback read since the last tick. The engine
// reports per feedback packet: how many of ours it covered and how many of
// those arrived, and the rates over its last 300 ms.
struct TransportFeedbackTally {
    std::mutex mutex;
    std::uint64_t feedback = 0;
    unsigned packetsSent = 0;
    unsigned packetsReceived = 0;
    // Unlike the packet counts, the rates are not summed: each usable report overwrites them, so a
    // tick sees the latest pair.
    unsigned bitrateSent = 0;
    unsigned bitrateReceived = 0;
    bool haveRates = false;
};

namespace {

void onTransportFeedback(GObject *session, GParamSpec *, gpointer data)
{
    // The closure data is a heap-allocated shared_ptr, hence the double dereference. It gives the
    // handler its own share of the tally, independent of the adapter's lifetime.
    auto &tally = **static_cast<std::shared_ptr<TransportFeedbackTally> *>(data);
    GstStructure *stats = nullptr;
    g_object_get(session, "twcc-stats", &stats, nullptr);
    if (!stats)
        return;
    // g_object_get returned a copy that belongs to us; adopting it frees it on every path out.
    auto owned = GstStructurePtr::adopt(stats);
    unsigned sent = 0, received = 0, bitrateSent = 0, bitrateReceived = 0;
    gst_structure_get_uint(stats, "packets-sent", &sent);
    gst_structure_get_uint(stats, "packets-recv", &received);
    // A window without two timed arrivals has no received rate (0): that is
    // not known, not nothing; loss speaks for packets that never came.
    const bool rates = gst_structure_get_uint(stats, "bitrate-sent", &bitrateSent)
        && gst_structure_get_uint(stats, "bitrate-recv", &bitrateReceived) && bitrateSent > 0 && bitrateReceived > 0;
    std::lock_guard lock(tally.mutex);
    ++tally.feedback;
    tally.packetsSent += sent;
    // Capped per report so that the loss worked out in tick() cannot go negative: 10 sent and 12
    // received count as 10 and 10.
    tally.packetsReceived += std::min(received, sent);
    if (rates) {
        tally.bitrateSent = bitrateSent;
        tally.bitrateReceived = bitrateReceived;
        tally.haveRates = true;
    }
}

void releaseTally(gpointer data, GClosure *)
{
    // GLib calls this once the closure is finalized, so the handler's share is dropped only when
    // no call can use it any more.
    delete static_cast<std::shared_ptr<TransportFeedbackTally> *>(data);
}

} // namespace

SendRateAdapter::SendRateAdapter(GstElement *webrtc, const std::vector<std::shared_ptr<RtpSender>> *senders)
    : m_tally(std::make_shared<TransportFeedbackTally>()), m_senders(senders)
{
    // One bundled transport: every stream is in RTP session 0.
    // webrtcbin names its RTP bin "rtpbin".
    if (auto rtpbin = GstElementPtr::adopt(gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin"))) {
        GstElement *session = nullptr;
        g_signal_emit_by_name(rtpbin.get(), "get-session", 0u, &session);
        m_session = GstElementPtr::adopt(session);
        GObject *internal = nullptr;
        g_signal_emit_by_name(rtpbin.get(), "get-internal-session", 0u, &internal);
        m_internalSession = GObjectPtr<GObject>::adopt(internal);
    }
    // Without a session there is no feedback to subscribe to, yet the timer below still starts;
    // ticks then find an empty tally.
    if (m_session) {
        const gulong id = g_signal_connect_data(m_session.get(), "notify::twcc-stats",
            G_CALLBACK(onTransportFeedback), new std::shared_ptr<TransportFeedbackTally>(m_tally), releaseTally,
            GConnectFlags(0));
        m_feedbackConnection = GSignalConnection(m_session.get(), id);
    }
    // Started before the timer, because tick() passes its elapsed time to the controllers, whose
    // hold and trial periods need a monotonic clock.
    m_clock.start();
    m_timer.setInterval(kTickMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_timer.start();
}

SendRateAdapter::~SendRateAdapter()
{
    m_timer.stop();
    m_feedbackConnection.disconnect();
}

SendRateStatus SendRateAdapter::status() const
{
    SendRateStatus status;
    {
        std::lock_guard lock(m_tally->mutex);
        status.transportFeedback = m_tally->feedback;
    }
    for (const auto &[sender, controller] : m_controllers)
        status.targetKbps = controller.targetKbps();
    return status;
}

// Differences each stream's running totals against those stored by the previous call, then pools
// the streams into one share. Each call moves the baseline, so a second call in the same tick
// would find nothing new. No value means no report advanced, which is not the same as zero loss.
std::optional<double> SendRateAdapter::receiverReportLoss()
{
    if (!m_internalSession)
        return std::nullopt;
    GstStructure *stats = nullptr;
    g_object_get(m_internalSession.get(), "stats", &stats, nullptr);
    if (!stats)
        return std::nullopt;
    auto owned = GstStructurePtr::adopt(stats);
    const GValue *sources = gst_structure_get_value(stats, "source-stats");
    // The session still hands its sources over as a GValueArray.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!sources || G_VALUE_TYPE(sources) != g_value_array_get_type())
        return std::nullopt;
    auto *array = static_cast<GValueArray *>(g_value_get_boxed(sources));
    long long expected = 0;
    long long lost = 0;
    for (guint i = 0; array && i < array->n_values; ++i) {
        const GstStructure *source = gst_value_get_structure(g_value_array_get_nth(array, i));
        gboolean internal = FALSE, sender = FALSE, haveReport = FALSE;
        unsigned ssrc = 0, highest = 0;
        int cumulativeLost = 0;
        gst_structure_get_boolean(source, "internal", &internal);
        gst_structure_get_boolean(source, "is-sender", &sender);
        gst_structure_get_boolean(source, "have-rb", &haveReport);
        // Only our own sending sources that a receiver has reported on carry the loss of what we
        // send.
        if (!internal || !sender || !haveReport || !gst_structure_get_uint(source, "ssrc", &ssrc)
            || !gst_structure_get_uint(source, "rb-exthighestseq", &highest)
            || !gst_structure_get_int(source, "rb-packetslost", &cumulativeLost))
            continue;
        const auto previous = m_lastReports.find(ssrc);
        // The first report of an SSRC only sets its baseline. After that, going from sequence 1000
        // with 5 lost to 1100 with 9 lost adds 100 expected and 4 lost, or 4 %. Requiring progress
        // also keeps the unsigned subtraction from wrapping.
        if (previous != m_lastReports.end() && highest > previous->second.first) {
            expected += highest - previous->second.first;
            // The cumulative count can fall, as duplicates count as received in RTCP, so a
            // negative step is taken as no loss.
            lost += std::max(0, cumulativeLost - previous->second.second);
        }
        m_lastReports[ssrc] = { highest, cumulativeLost };
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (expected <= 0)
        return std::nullopt;
    return std::min(1.0, double(lost) / double(expected));
}

void SendRateAdapter::tick()
{
    LinkReport report;
    bool heard = false;
    {
        std::lock_guard lock(m_tally->mutex);
        // Guards the division, and keeps "no feedback" apart from "no loss". With 200 packets sent
        // and 190 received the loss is 0.05.
        if (m_tally->packetsSent > 0) {
            report.lossFraction = 1.0 - double(m_tally->packetsReceived) / m_tally->packetsSent;
            heard = true;
        }
        if (m_tally->haveRates) {
            report.sentKbps = int(m_tally->bitrateSent / 1000);
            report.receivedKbps = int(m_tally->bitrateReceived / 1000);
        }
        // Cleared under the same lock that read them, so feedback arriving meanwhile lands in the
        // next tick. The feedback counter is left running because status() reports it as a total.
        m_tally->packetsSent = m_tally->packetsReceived = 0;
        m_tally->haveRates = false;
    }
    // Receiver reports are read every time, so their running totals stay
    // current; they decide only where no transport-wide feedback came.
    const std::optional<double> reportedLoss = receiverReportLoss();
    if (!heard && reportedLoss) {
        report.lossFraction = *reportedLoss;
        heard = true;
    }
    if (!heard)
        return; // nothing new about the link: keep the rate

    const long long now = m_clock.elapsed();
    for (const auto &sender : *m_senders) {
        if (sender->kind() != QLatin1String("video") || !sender->isBuilt() || !sender->track())
            continue;
        const int maxKbps = sender->profileBitrateKbps();
        auto found = m_controllers.find(sender.get());
        // A new capture mode (a quality change) brings new bounds.
        if (found == m_controllers.end() || found->second.maxKbps() != maxKbps)
            found = m_controllers.insert_or_assign(sender.get(), SendRateController(maxKbps)).first;
        // A new or replaced controller starts at its maximum with nothing learnt about the link,
        // so the sender is given a bitrate only once a report moves the target off that value.
        SendRateController &controller = found->second;
        const int before = controller.targetKbps();
        controller.report(report, now);
        if (controller.targetKbps() != before) {
            sender->setVideoBitrate(controller.targetKbps());
            // Relative to the old target: from 2000 kbit/s, a move to 1850 stays silent and one to
            // 1750 is logged. The bitrate has been set either way.
            if (std::abs(controller.targetKbps() - before) >= before * kLoggedChange) {
                qInfo().noquote() << QStringLiteral("Kestrova send rate: %1 kbit/s at %2 of the size (%3 % lost%4%5)")
                                         .arg(controller.targetKbps())
                                         .arg(controller.sizeScale())
                                         .arg(report.lossFraction * 100.0, 0, 'f', 1)
                                         .arg(controller.linkLoss() > 0
                                                 ? QStringLiteral(", the link's own %1 %")
                                                       .arg(controller.linkLoss() * 100.0, 0, 'f', 1)
                                                 : QString())
                                         .arg(report.receivedKbps
                                                 ? QStringLiteral(", %1 of %2 kbit/s arrived")
                                                       .arg(*report.receivedKbps)
                                                       .arg(report.sentKbps.value_or(0))
                                                 : QString());
            }
        }
        sender->setVideoScale(controller.sizeScale());
        // Taking the request clears it, so one burst leads to one key frame request.
        if (controller.takeKeyFrameRequest())
            sender->requestKeyFrame();
    }
}
