// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"

#include <QString>

#include <mutex>
#include <optional>
#include <set>
#include <vector>

typedef struct _GstWebRTCDTLSTransport GstWebRTCDTLSTransport;

// The engine completes the handshake with whatever certificate the peer
// shows; the peer is the one we negotiated with only when that certificate
// has a fingerprint its description announced. This keeps what the remote
// description announced and the DTLS transports to look at, and answers
// whether the peer passes; what to do with a peer that does not is the
// connection's call. Safe from any thread.
class PeerCertificateCheck {
public:
    // The fingerprints the remote description announces replace those of
    // the previous one.
    void expectFingerprintsOf(const QString &remoteSdp);

    // Remembers the DTLS transports of the engine's transceivers, whose peer
    // certificates are checked when the connection comes up.
    void watchTransports(GstElement *webrtc);

    enum class Verdict {
        matches,
        // The engine may call the link connected a moment before its
        // transport hands out the certificate it checked: not a refusal yet.
        notShownYet,
        mismatch,
    };

    Verdict verdict() const;
    // What the check saw, for the log of a refusal: how many transports
    // showed a certificate and how many fingerprints were announced.
    QString seen() const;

    // The rule itself: every certificate shown (PEM; none for a transport the
    // bundle left unused) has an announced fingerprint, and at least one was
    // shown.
    static Verdict judge(
        const std::vector<std::optional<QString>> &peerCertificates, const std::set<QString> &announced);

private:
    // The certificate each watched transport shows; call with the lock held.
    std::vector<std::optional<QString>> shownCertificates() const;

    mutable std::mutex m_mutex;
    std::set<QString> m_announced;
    std::vector<GstObjectPtr<GstWebRTCDTLSTransport>> m_transports;
};
