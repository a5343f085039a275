// SPDX-License-Identifier: MIT
#include "core/utils/message_budget.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(MessageBudgetTest, ABurstPassesThenTheRateAndOnlyAPeerThatKeepsFloodingOverruns)
{
    MessageBudget::Clock::time_point now {};
    MessageBudget budget(50, 200, [&] { return now; });

    int passed = 0;
    for (int i = 0; i < 1000; ++i)
        passed += budget.take();
    EXPECT_EQ(passed, 200);
    EXPECT_EQ(budget.overrun(), 0ms);

    // Flooding at 1000 a second for 6 s: 50 a second get through, and the
    // overrun counts from the first refusal.
    passed = 0;
    for (int ms = 1; ms <= 6000; ++ms) {
        now += 1ms;
        passed += budget.take();
    }
    EXPECT_NEAR(passed, 300, 2);
    EXPECT_GE(budget.overrun(), 5990ms);

    // Quiet long enough to half refill: the flood is over.
    now += 2s;
    EXPECT_TRUE(budget.take());
    EXPECT_EQ(budget.overrun(), 0ms);

    // A steady peer within the rate is never refused.
    budget.reset();
    for (int i = 0; i < 1000; ++i) {
        now += 25ms;
        EXPECT_TRUE(budget.take()) << i;
    }
}

} // namespace
