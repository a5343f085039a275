// SPDX-License-Identifier: MIT
#include "data/services/webrtc/send_rate_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

constexpr int kMax = 2400; // 720p30's profile rate
constexpr long long kTick = 500;

LinkReport lost(double fraction)
{
    LinkReport report;
    report.lossFraction = fraction;
    return report;
}

// Transport-wide feedback: nothing lost, `sent` went out and `received` arrived.
LinkReport delivered(int sent, int received)
{
    LinkReport report;
    report.sentKbps = sent;
    report.receivedKbps = received;
    return report;
}

// Sending `target` kbit/s over a link that drops `randomLoss` of everything
// and, over `capKbps`, what does not fit (a full queue's tail drop).
LinkReport overLink(int target, double randomLoss, int capKbps = 0)
{
    const double fits = capKbps > 0 ? std::min(1.0, double(capKbps) / target) : 1.0;
    const double arrives = (1.0 - randomLoss) * fits;
    LinkReport report;
    report.lossFraction = 1.0 - arrives;
    report.sentKbps = target;
    report.receivedKbps = int(target * arrives);
    return report;
}

// A noisy radio's loss, the same on average whatever we send.
constexpr double kRadioLoss[] = { 0.14, 0.26, 0.20, 0.17, 0.23, 0.20 };

// Feeds the same report every tick for `seconds`; returns the time reached.
long long feed(SendRateController &controller, const LinkReport &report, double seconds, long long from = 0)
{
    long long now = from;
    for (long long end = from + static_cast<long long>(seconds * 1000); now < end;) {
        now += kTick;
        controller.report(report, now);
    }
    return now;
}

struct LossCase {
    const char *what;
    double loss;
    bool drops;
};

class SendRateLossTest : public ::testing::TestWithParam<LossCase> { };

TEST_P(SendRateLossTest, OnlyLossAboveTenPercentLowersTheRate)
{
    SendRateController controller(kMax);
    feed(controller, lost(GetParam().loss), 3);
    if (GetParam().drops)
        EXPECT_LT(controller.targetKbps(), kMax);
    else
        EXPECT_EQ(controller.targetKbps(), kMax);
}

INSTANTIATE_TEST_SUITE_P(Loss, SendRateLossTest,
    ::testing::Values(LossCase { "Clean", 0.0, false }, LossCase { "TwoPercent", 0.02, false },
        LossCase { "TenPercent", 0.10, false }, LossCase { "TwelvePercent", 0.12, true },
        LossCase { "Half", 0.5, true }),
    [](const auto &info) { return std::string(info.param.what); });

TEST(SendRateControllerTest, StepsDownFastAndClimbsBackSlowlyWithinTheBounds)
{
    SendRateController controller(kMax);
    EXPECT_EQ(controller.targetKbps(), kMax) << "a LAN starts at the profile's rate";

    long long now = feed(controller, lost(0.4), 1);
    const int afterBurst = controller.targetKbps();
    EXPECT_LT(afterBurst, kMax * 7 / 10) << "two reports of 40 % loss";

    now = feed(controller, lost(0.9), 10, now);
    EXPECT_EQ(controller.targetKbps(), controller.minKbps()) << "never below the floor";
    EXPECT_GE(controller.minKbps(), 250);

    // Clean again: held for a moment, then about 8 % a second.
    now = feed(controller, lost(0.0), 1.5, now);
    EXPECT_EQ(controller.targetKbps(), controller.minKbps());
    now = feed(controller, lost(0.0), 5, now);
    EXPECT_GT(controller.targetKbps(), controller.minKbps());
    EXPECT_LT(controller.targetKbps(), controller.minKbps() * 2);
    feed(controller, lost(0.0), 60, now);
    EXPECT_EQ(controller.targetKbps(), kMax) << "never above the profile's rate";
}

TEST(SendRateControllerTest, ALinkThatDeliversLessThanWeSendBringsTheRateToWhatArrives)
{
    SendRateController controller(kMax);
    // A 1.5 Mbit/s cap: everything arrives late rather than lost.
    const LinkReport capped = delivered(2400, 1500);
    controller.report(capped, kTick);
    EXPECT_LE(controller.targetKbps(), 1500);
    EXPECT_GE(controller.targetKbps(), 1200);
    // Sending below the cap: the two rates agree and the rate holds, then grows.
    const int settled = controller.targetKbps();
    const long long now = feed(controller, delivered(settled, settled), 1.5, kTick);
    EXPECT_EQ(controller.targetKbps(), settled);
    feed(controller, delivered(settled, settled), 3, now);
    EXPECT_GT(controller.targetKbps(), settled);
}

TEST(SendRateControllerTest, LossBurstsAskForAKeyFrameAtMostEveryTwoSeconds)
{
    SendRateController controller(kMax);
    controller.report(lost(0.05), 500);
    EXPECT_FALSE(controller.takeKeyFrameRequest());
    std::vector<long long> requests;
    for (long long now = 1000; now <= 6000; now += kTick) {
        // Far more than a cap lets through, at any rate we may send.
        controller.report(overLink(controller.targetKbps(), 0.0, 200), now);
        if (controller.takeKeyFrameRequest())
            requests.push_back(now);
    }
    EXPECT_EQ(requests, (std::vector<long long> { 1000, 3000, 5000 }));
    EXPECT_FALSE(controller.takeKeyFrameRequest()) << "taken once";
}

TEST(SendRateControllerTest, LossTheLinkHasAtAnyRateIsLearntAndStopsCostingRateSizeAndKeyFrames)
{
    SendRateController controller(kMax);
    int lowest = kMax;
    int keyFrames = 0;
    long long now = 0;
    for (int i = 0; i < 120; ++i) {
        now += kTick;
        controller.report(overLink(controller.targetKbps(), kRadioLoss[i % std::size(kRadioLoss)]), now);
        lowest = std::min(lowest, controller.targetKbps());
        keyFrames += controller.takeKeyFrameRequest();
        EXPECT_EQ(controller.sizeScale(), 1.0) << "at " << now << " ms";
    }
    EXPECT_NEAR(controller.linkLoss(), 0.2, 0.04);
    EXPECT_GE(lowest, kMax / 2) << "one cut by about a quarter, to find out";
    EXPECT_EQ(controller.targetKbps(), kMax);
    EXPECT_LE(keyFrames, 2) << "only while finding out";

    // A cap comes on top: loss beyond the link's own still brings the rate
    // down at once, and keeps it near the cap.
    const int cap = 1000;
    for (int i = 0; i < 40; ++i) {
        now += kTick;
        controller.report(overLink(controller.targetKbps(), 0.2, cap), now);
        if (i >= 1) {
            EXPECT_LE(controller.targetKbps(), cap * 1.2) << "at " << now << " ms";
        }
    }

    // The radio clears: the known loss follows it down and is forgotten.
    for (int i = 0; i < 60; ++i) {
        now += kTick;
        controller.report(overLink(controller.targetKbps(), 0.0), now);
    }
    EXPECT_EQ(controller.linkLoss(), 0.0);
}

TEST(SendRateControllerTest, ACapThatComesWhileTheLossIsBeingJudgedIsCutAtOnce)
{
    SendRateController controller(kMax);
    long long now = feed(controller, overLink(kMax, 0.2), 2);
    const int cap = 800;
    for (int i = 0; i < 4; ++i) {
        now += kTick;
        controller.report(overLink(controller.targetKbps(), 0.2, cap), now);
    }
    EXPECT_LE(controller.targetKbps(), cap);
    EXPECT_EQ(controller.linkLoss(), 0.0);
}

TEST(SendRateControllerTest, AStillPictureOverALossyLinkKeepsItsRateAndSize)
{
    // The encoder sends a tenth of its rate: what arrives of that says
    // nothing of what the link could carry.
    SendRateController controller(kMax);
    long long now = 0;
    for (int i = 0; i < 60; ++i) {
        const double loss = kRadioLoss[i % std::size(kRadioLoss)];
        LinkReport report;
        report.lossFraction = loss;
        report.sentKbps = kMax / 10;
        report.receivedKbps = int(kMax / 10 * (1.0 - loss));
        now += kTick;
        controller.report(report, now);
        EXPECT_EQ(controller.sizeScale(), 1.0) << "at " << now << " ms";
    }
    EXPECT_EQ(controller.targetKbps(), kMax);
}

TEST(SendRateControllerTest, LossThatFallsWithTheRateIsAQueueAndIsNeverLearnt)
{
    SendRateController controller(kMax);
    const int cap = 1500;
    int highestLate = 0;
    long long now = 0;
    for (int i = 0; i < 80; ++i) {
        now += kTick;
        controller.report(overLink(controller.targetKbps(), 0.0, cap), now);
        EXPECT_EQ(controller.linkLoss(), 0.0) << "at " << now << " ms";
        if (i >= 60)
            highestLate = std::max(highestLate, controller.targetKbps());
    }
    EXPECT_LE(highestLate, cap * 1.2) << "the rate stays near the cap";
}

TEST(SendRateControllerTest, TheSizeGivesWayInStepsAndComesBackWithAMargin)
{
    SendRateController controller(kMax);
    EXPECT_EQ(controller.sizeScale(), 1.0);
    // Capped links at shares of the profile's rate: 1.0, then 3/4 below 45 %,
    // 1/2 below 25 %.
    struct Step {
        int receivedKbps;
        double scale;
    };
    long long now = 0;
    for (const Step step : { Step { 1300, 1.0 }, Step { 1000, 0.75 }, Step { 500, 0.5 } }) {
        now += kTick;
        controller.report(delivered(kMax, step.receivedKbps * 10 / 9), now);
        EXPECT_EQ(controller.sizeScale(), step.scale) << step.receivedKbps << " kbit/s";
    }
    // Climbing back: the half size holds until the rate is well above its
    // step, and the frame rate was never what gave way.
    while (controller.targetKbps() < kMax * 0.30) {
        now += kTick;
        controller.report(lost(0.0), now);
        EXPECT_EQ(controller.sizeScale(), 0.5);
    }
    now = feed(controller, lost(0.0), 60, now);
    EXPECT_EQ(controller.sizeScale(), 1.0);
}

TEST(SendRateControllerTest, SmallProfilesKeepASensibleFloor)
{
    SendRateController controller(1000);
    EXPECT_EQ(controller.minKbps(), 250);
    EXPECT_EQ(controller.maxKbps(), 1000);
}

} // namespace
