// SPDX-License-Identifier: MIT
#include "child_process.h"
#include "running_instance_mutex.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(RunningInstanceMutex, IsSeenByOtherProcessesWhileHeldAndNeverRefusesASecondStart)
{
    ASSERT_EQ(runChild(L"--probe-mutex").exitCode, 1u) << "some other process holds the mutex";

    std::optional<RunningInstanceMutex> first;
    first.emplace();
    ASSERT_TRUE(first->isHeld());
    EXPECT_FALSE(first->alreadyExisted());
    EXPECT_EQ(runChild(L"--probe-mutex").exitCode, 0u);

    {
        // A second start makes the same name and runs as normal.
        const RunningInstanceMutex second;
        EXPECT_TRUE(second.isHeld());
        EXPECT_TRUE(second.alreadyExisted());
    }
    // Nobody owns the mutex, so a holder that ends does not abandon it for
    // the others: it is still there for as long as one process holds it.
    EXPECT_EQ(runChild(L"--probe-mutex").exitCode, 0u);
    HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, RunningInstanceMutex::kName);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0) << "the mutex was created owned";
    ReleaseMutex(opened);
    CloseHandle(opened);

    first.reset();
    EXPECT_EQ(runChild(L"--probe-mutex").exitCode, 1u);
}

} // namespace
