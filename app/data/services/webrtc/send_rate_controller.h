// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

// What the receiver's feedback said about the link over one interval.
struct LinkReport {
    // Share of the packets sent in the interval that never arrived (0..1).
    double lossFraction = 0.0;
    // From transport-wide feedback, when the peer sends it: what we sent and
    // what arrived, in kbit/s over the same packets.
    std::optional<int> sentKbps;
    std::optional<int> receivedKbps;
};

// The camera's video bitrate, following the link: down at once when
// packets are lost or the link delivers less than we send, up slowly once it
// is clean again, always within the profile's bounds. Starts at the top: a
// LAN carries the profile, and a weak link shows it within a second.
//
// Loss is judged as libwebrtc's sender does, so a link behaves the same
// with our camera as with a browser: above 10 % the rate drops in
// proportion, 2–10 % holds it, below 2 % it grows about 8 % a second.
// Loss a link shows at any rate (a noisy radio, not a full queue) is not
// congestion: lowering the rate cannot cure it, and doing so only costs the
// picture its size and key frames. When a cut by a quarter leaves the loss
// where it was and what arrives fell with the rate (at a cap it would not),
// that loss is taken as the link's own, and only loss above it counts from
// then on; it follows the link down as it clears.
class SendRateController {
public:
    explicit SendRateController(int maxKbps);

    // One interval's feedback; `nowMs` is a monotonic clock.
    void report(const LinkReport &report, long long nowMs);

    int targetKbps() const { return m_targetKbps; }
    int minKbps() const { return m_minKbps; }
    int maxKbps() const { return m_maxKbps; }
    // The share of the profile's width and height to send (1, 3/4 or 1/2).
    // Where the rate gives way the size follows, so that each frame keeps
    // enough bits and the frame rate stays: a webcam user prefers a fluid
    // picture to a sharp one.
    double sizeScale() const { return m_sizeScale; }
    // The loss the link shows whatever we send (0 while none is known).
    double linkLoss() const { return m_linkLoss.value_or(0.0); }
    // Whether a loss burst since the last call spoilt the picture enough
    // that the receiver needs a fresh key frame (at most one every 2 s).
    bool takeKeyFrameRequest();

private:
    // Whether a cut by a quarter lowers the loss that started it.
    struct LossTrial {
        long long startMs;
        int fromKbps;
        double startLoss;
        std::optional<long long> lowSinceMs;
        double lossSum = 0.0;
        int reports = 0;
    };

    void judgeTrial(double loss, long long nowMs);
    bool mayBeLinkLoss(double loss) const;
    void followLinkLoss(double loss);

    int m_maxKbps;
    int m_minKbps;
    int m_targetKbps;
    std::optional<long long> m_lastReportMs;
    std::optional<long long> m_lastDecreaseMs;
    std::optional<long long> m_lastKeyFrameMs;
    bool m_keyFrameWanted = false;
    double m_sizeScale = 1.0;
    std::optional<double> m_linkLoss;
    double m_longLoss = 0.0;
    std::optional<double> m_recentLoss;
    std::optional<LossTrial> m_trial;
};
