// SPDX-License-Identifier: MIT
#pragma once

#include "data/platform/gst/gst_ptr.h"
#include "data/services/webrtc/send_rate_controller.h"
#include "data/services/webrtc/send_rate_status.h"

#include <QElapsedTimer>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class RtpSender;
struct TransportFeedbackTally;

// Makes a connection's video senders follow the link: reads the receiver's
// feedback from the engine's RTP session twice a second (transport-wide
// feedback where the peer sends it, receiver reports otherwise), runs it
// through a SendRateController per sender and sets the encoder's bitrate,
// asking for a key frame after a loss burst. Lives on the main thread; only
// the feedback tally is touched from the engine's threads.
class SendRateAdapter {
public:
    SendRateAdapter(GstElement *webrtc, const std::vector<std::shared_ptr<RtpSender>> *senders);
    ~SendRateAdapter();
    SendRateAdapter(const SendRateAdapter &) = delete;
    SendRateAdapter &operator=(const SendRateAdapter &) = delete;

    SendRateStatus status() const;

private:
    void tick();
    std::optional<double> receiverReportLoss();

    GstElementPtr m_session;
    GObjectPtr<GObject> m_internalSession;
    std::shared_ptr<TransportFeedbackTally> m_tally;
    GSignalConnection m_feedbackConnection;
    const std::vector<std::shared_ptr<RtpSender>> *m_senders;
    std::map<const RtpSender *, SendRateController> m_controllers;
    // Per SSRC we send: the last receiver report's highest sequence and
    // cumulative loss, so each new report gives the loss since the one before.
    std::map<unsigned, std::pair<unsigned, int>> m_lastReports;
    QTimer m_timer;
    QElapsedTimer m_clock;
};
