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
constexpr double kEncoderFillingShare = 0.5;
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

// The loss trial: the rate must fall by this share, and over this long at
// the lower rate the loss must stay near what started it while what arrives
// falls with the rate, for the loss to be the link's own. At a cap C,
// sending R loses 1 - C/R and C still arrives; random loss takes its share
// of whatever is sent.
constexpr double kTrialRateDrop = 0.75;
constexpr long long kTrialMs = 2000;
constexpr double kLossThatStayed = 0.6;
constexpr double kDeliveredFell = 0.9;
// Loss that grew well beyond what started the trial is something else moving
// in (another flow filling the queue), and a link losing more than half of
// everything is not one to keep the rate up on.
constexpr double kLossThatGrew = 1.5;
constexpr double kHighestLinkLoss = 0.5;
// A trial whose rate never came down that far (the loss eased first) tells
// nothing.
constexpr long long kTrialGiveUpMs = 10000;
// How fast the known loss follows the link down (per report, about 10 s),
// and below which the link counts as clean again.
constexpr double kLinkLossFollow = 0.05;
constexpr double kCleanLinkLoss = 0.02;
// Weight of each report in the loss of the last second or so, against which
// the link's own loss is judged.
constexpr double kRecentLossWeight = 0.5;

// Longest interval one report may stand for in the growth step: after a
// silence the link is not known to be clean for all of it.
constexpr long long kLongestStepMs = 1000;

} // namespace

SendRateController::SendRateController(int maxKbps)
    : m_maxKbps(std::max(1, maxKbps)),
      m_minKbps(std::max(1, std::min(m_maxKbps, std::max(250, maxKbps / 8)))),
      m_targetKbps(m_maxKbps)
{
}

void SendRateController::report(const LinkReport &report, long long nowMs)
{
    const long long stepMs
        = m_lastReportMs ? std::clamp(nowMs - *m_lastReportMs, 0LL, kLongestStepMs) : kLongestStepMs / 2;
    m_lastReportMs = nowMs;
    const double loss = std::clamp(report.lossFraction, 0.0, 1.0);
    judgeTrial(loss, nowMs);
    followLinkLoss(loss);
    // Only loss above the link's own says we send too much. Once that is
    // known, the decision reads the last second or so rather than one
    // report: a noisy radio's loss wanders by several percent from one half
    // second to the next, and each wander must not read as a queue.
    m_recentLoss = m_recentLoss ? *m_recentLoss + kRecentLossWeight * (loss - *m_recentLoss) : loss;
    const double excess = std::max(0.0, (m_linkLoss ? *m_recentLoss : loss) - linkLoss());

    if (loss - linkLoss() >= kKeyFrameLoss && (!m_lastKeyFrameMs || nowMs - *m_lastKeyFrameMs >= kKeyFrameGapMs)) {
        m_keyFrameWanted = true;
        m_lastKeyFrameMs = nowMs;
    }

    // While the trial watches the lower rate, loss that may still be the
    // link's own does not push it lower: that would be judging the loss
    // before knowing what it is. Loss beyond that is a queue's, cut at once.
    const bool watching = m_trial && m_trial->lowSinceMs && mayBeLinkLoss(*m_recentLoss);
    if (m_trial && m_trial->lowSinceMs && !watching)
        m_trial.reset();

    // What arrives says what the link carries only while the encoder fills
    // its rate: a still picture sends a fraction of it.
    const bool rates = report.sentKbps && report.receivedKbps && *report.sentKbps > 0;
    const bool encoderFilling = rates && *report.sentKbps >= m_targetKbps * kEncoderFillingShare;

    double target = m_targetKbps;
    bool decreased = false;
    if (excess > kDecreaseAboveLoss && !watching) {
        target *= 1.0 - 0.5 * excess;
        // A cap drops what does not fit: beyond a few packets in ten, what
        // arrived, less the link's own loss, is what it carries.
        if (encoderFilling && excess > kQueueingShare)
            target = std::min(target, *report.receivedKbps / (1.0 - linkLoss()) * kBelowDeliveredRate);
        decreased = true;
        if (!m_trial)
            m_trial = LossTrial { nowMs, m_targetKbps, loss, std::nullopt };
    }
    if (rates) {
        // What was sent but neither arrived nor was lost is waiting in a
        // queue: the rate falls to what arrived. Lost packets are the loss
        // rule's.
        const double queued = double(*report.sentKbps - *report.receivedKbps) / *report.sentKbps - loss;
        if (queued > kQueueingShare && encoderFilling && *report.receivedKbps * kBelowDeliveredRate < target) {
            target = *report.receivedKbps * kBelowDeliveredRate;
            decreased = true;
        }
    }
    if (decreased) {
        m_lastDecreaseMs = nowMs;
    } else if (excess < kIncreaseBelowLoss
        && (!m_lastDecreaseMs || nowMs - *m_lastDecreaseMs >= kHoldAfterDecreaseMs)) {
        target *= std::pow(1.0 + kIncreasePerSecond, double(stepMs) / 1000.0);
        // At least a kbit/s, so rounding never stalls the climb.
        target = std::max(target, double(m_targetKbps) + 1.0);
    }
    m_targetKbps = std::clamp(int(std::lround(target)), m_minKbps, m_maxKbps);
    m_sizeScale = sizeFor(double(m_targetKbps) / m_maxKbps, m_sizeScale);
    if (m_trial && !m_trial->lowSinceMs && m_targetKbps <= m_trial->fromKbps * kTrialRateDrop)
        m_trial->lowSinceMs = nowMs;
}

void SendRateController::judgeTrial(double loss, long long nowMs)
{
    if (!m_trial)
        return;
    if (!m_trial->lowSinceMs) {
        if (nowMs - m_trial->startMs >= kTrialGiveUpMs)
            m_trial.reset();
        return;
    }
    m_trial->lossSum += loss;
    ++m_trial->reports;
    if (nowMs - *m_trial->lowSinceMs < kTrialMs)
        return;
    const double lossAtLowerRate = m_trial->lossSum / m_trial->reports;
    // At a cap what arrives stays the same however much we send; loss of the
    // link's own takes its share of whatever is sent.
    const double deliveredBefore = m_trial->fromKbps * (1.0 - m_trial->startLoss);
    const double deliveredNow = m_targetKbps * (1.0 - lossAtLowerRate);
    const bool stayed = mayBeLinkLoss(lossAtLowerRate);
    if (stayed && deliveredNow <= deliveredBefore * kDeliveredFell) {
        m_linkLoss = lossAtLowerRate;
        m_longLoss = lossAtLowerRate;
    }
    m_trial.reset();
}

bool SendRateController::mayBeLinkLoss(double loss) const
{
    return m_trial && loss <= kHighestLinkLoss && loss >= m_trial->startLoss * kLossThatStayed
        && loss <= m_trial->startLoss * kLossThatGrew;
}

void SendRateController::followLinkLoss(double loss)
{
    if (!m_linkLoss)
        return;
    // Only down: a queue filling on top of the link's loss must still count.
    // Loss higher than the known share is learnt again only by a trial.
    m_longLoss += kLinkLossFollow * (loss - m_longLoss);
    m_linkLoss = std::min(*m_linkLoss, m_longLoss);
    if (*m_linkLoss < kCleanLinkLoss)
        m_linkLoss.reset();
}

bool SendRateController::takeKeyFrameRequest()
{
    return std::exchange(m_keyFrameWanted, false);
}
