// SPDX-License-Identifier: MIT
#include "data/services/webrtc/peer_certificate_check.h"

#include "data/services/webrtc/dtls_fingerprint.h"

#include <gst/webrtc/webrtc.h>

#include <algorithm>

// Compares the certificates that the peer's DTLS transports show with the fingerprints its
// description announced. expectFingerprintsOf and watchTransports each replace one half of the
// state, and verdict() reads the certificates afresh on each call before judge() applies the rule.
// One mutex covers both halves, so a verdict never sees a half-replaced set or list.
void PeerCertificateCheck::expectFingerprintsOf(const QString &remoteSdp)
{
    std::set<QString> announced = DtlsFingerprint::announcedIn(remoteSdp);
    std::lock_guard lock(m_mutex);
    m_announced = std::move(announced);
}

void PeerCertificateCheck::watchTransports(GstElement *webrtc)
{
    std::vector<GstObjectPtr<GstWebRTCDTLSTransport>> transports;
    GArray *transceivers = nullptr;
    g_signal_emit_by_name(webrtc, "get-transceivers", &transceivers);
    for (guint i = 0; transceivers && i < transceivers->len; ++i) {
        auto *transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver *, i);
        GstWebRTCRTPReceiver *receiver = nullptr;
        g_object_get(transceiver, "receiver", &receiver, nullptr);
        auto ownedReceiver = GstObjectPtr<GstWebRTCRTPReceiver>::adopt(receiver);
        if (!ownedReceiver)
            continue;
        GstWebRTCDTLSTransport *transport = nullptr;
        g_object_get(ownedReceiver.get(), "transport", &transport, nullptr);
        if (!transport)
            continue;
        auto owned = GstObjectPtr<GstWebRTCDTLSTransport>::adopt(transport);
        // Bundled transceivers can share one transport; comparing pointers keeps a single entry,
        // so seen() does not count it twice.
        const bool known = std::any_of(
            transports.begin(), transports.end(), [&](const auto &seen) { return seen.get() == owned.get(); });
        if (!known)
            transports.push_back(std::move(owned));
    }
    if (transceivers)
        g_array_unref(transceivers);
    // The list is built before the lock is taken, so the mutex is not held during the calls into
    // the engine above.
    std::lock_guard lock(m_mutex);
    m_transports = std::move(transports);
}

std::vector<std::optional<QString>> PeerCertificateCheck::shownCertificates() const
{
    std::vector<std::optional<QString>> certificates;
    for (const auto &transport : m_transports) {
        gchar *pem = nullptr;
        g_object_get(transport.get(), "remote-certificate", &pem, nullptr);
        GCharPtr owned = GCharPtr::adopt(pem);
        // A transport without a certificate keeps its place as an empty entry, which lets seen()
        // report, say, 1 of 2.
        certificates.push_back(owned ? std::optional<QString>(QString::fromUtf8(owned.get())) : std::nullopt);
    }
    return certificates;
}

PeerCertificateCheck::Verdict PeerCertificateCheck::verdict() const
{
    std::lock_guard lock(m_mutex);
    return judge(shownCertificates(), m_announced);
}

QString PeerCertificateCheck::seen() const
{
    std::lock_guard lock(m_mutex);
    const std::vector<std::optional<QString>> certificates = shownCertificates();
    const auto shown
        = std::count_if(certificates.begin(), certificates.end(), [](const auto &pem) { return pem.has_value(); });
    return QStringLiteral("%1 of %2 transports showed a certificate; %3 fingerprints announced")
        .arg(shown)
        .arg(certificates.size())
        .arg(m_announced.size());
}

PeerCertificateCheck::Verdict PeerCertificateCheck::judge(
    const std::vector<std::optional<QString>> &peerCertificates, const std::set<QString> &announced)
{
    bool checked = false;
    for (const auto &pem : peerCertificates) {
        if (!pem)
            continue; // a transport the bundle left unused, or not handed out yet
        const std::optional<QString> fingerprint = DtlsFingerprint::ofCertificate(*pem);
        // A certificate whose fingerprint cannot be computed counts as a mismatch, and so does any
        // certificate while nothing is announced. One mismatch decides, whatever the other
        // transports show.
        if (!fingerprint || !announced.count(*fingerprint))
            return Verdict::mismatch;
        checked = true;
    }
    // One empty entry and one announced certificate give matches; an empty list or only empty
    // entries give notShownYet, which the connection answers by asking again.
    return checked ? Verdict::matches : Verdict::notShownYet;
}
