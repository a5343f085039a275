// SPDX-License-Identifier: MIT
#include "data/services/webrtc/send_rate_controller.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kDecreaseAboveLoss = 0.10;
constexpr double kIncreaseBelowLoss = 0.02;
// Growth per second on a clean link, and how long a decrease holds first:
// an increase that overshoots costs a loss burst, so the way up is slow.
constexpr double kIncreasePerSecond = 0.08;
constexpr long long kHoldAfterDecreaseMs = 2000;
// Sent minus delivered, as a share of sent, beyond which the link is
// queueing (a bandwidth cap): the rate falls to what arrived.
constexpr double kQueueingShare = 0.15;
constexpr double kBelowDeliveredRate = 0.9;
// A burst this large breaks frames NACK cannot repair in time.
constexpr double kKeyFrameLoss = 0.15;
constexpr long long kKeyFrameGapMs = 2000;
// The size steps and the share of the profile's rate below which each is
// taken, so the bits per pixel stay near the profile's (3/4 of the width and
// height is 56 % of the pixels). Leaving a step for a larger size needs a
// margin above it, so the size does not flap: each change costs a key frame.
struct SizeStep {
    double scale;
    double belowRate;
};
constexpr SizeStep kSizeSteps[] = { { 0.75, 0.45 }, { 0.5, 0.25 } };
constexpr double kSizeUpMargin = 1.3;

double sizeFor(double rateShare, double current)
{
    double scale = 1.0;
    for (const SizeStep &step : kSizeSteps) {
        // A step we are at, or below, is only left with the margin.
        const double threshold = step.scale < current ? step.belowRate : step.belowRate * kSizeUpMargin;
        if (rateShare < threshold)
            scale = step.scale;
    }
    return scale;
}

// Longest interval one report may stand for in the growth step: after a
// silence the link is not known to be clean for all of it.
constexpr long long kLongestStepMs = 1000;

} // namespace

SendRateController::SendRateController(int maxKbps)
    : m_maxKbps(std::max(1, maxKbps)), m_minKbps(std::max(1, std::min(m_maxKbps, std::max(250, maxKbps / 8)))),
      m_targetKbps(m_maxKbps)
{
}

void SendRateController::report(const LinkReport &report, long long nowMs)
{
    const long long stepMs
        = m_lastReportMs ? std::clamp(nowMs - *m_lastReportMs, 0LL, kLongestStepMs) : kLongestStepMs / 2;
    m_lastReportMs = nowMs;
    const double loss = std::clamp(report.lossFraction, 0.0, 1.0);

    if (loss >= kKeyFrameLoss && (!m_lastKeyFrameMs || nowMs - *m_lastKeyFrameMs >= kKeyFrameGapMs)) {
        m_keyFrameWanted = true;
        m_lastKeyFrameMs = nowMs;
    }

    double target = m_targetKbps;
    bool decreased = false;
    if (loss > kDecreaseAboveLoss) {
        target *= 1.0 - 0.5 * loss;
        decreased = true;
    }
    if (report.sentKbps && report.receivedKbps && *report.sentKbps > 0) {
        const double queued = double(*report.sentKbps - *report.receivedKbps) / *report.sentKbps;
        if (queued > kQueueingShare && *report.receivedKbps * kBelowDeliveredRate < target) {
            target = *report.receivedKbps * kBelowDeliveredRate;
            decreased = true;
        }
    }
    if (decreased) {
        m_lastDecreaseMs = nowMs;
    } else if (loss < kIncreaseBelowLoss && (!m_lastDecreaseMs || nowMs - *m_lastDecreaseMs >= kHoldAfterDecreaseMs)) {
        target *= std::pow(1.0 + kIncreasePerSecond, double(stepMs) / 1000.0);
        // At least a kbit/s, so rounding never stalls the climb.
        target = std::max(target, double(m_targetKbps) + 1.0);
    }
    m_targetKbps = std::clamp(int(std::lround(target)), m_minKbps, m_maxKbps);
    m_sizeScale = sizeFor(double(m_targetKbps) / m_maxKbps, m_sizeScale);
}

bool SendRateController::takeKeyFrameRequest()
{
    return std::exchange(m_keyFrameWanted, false);
}
