// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleControlHandler, CtrlCReachesTheHandlerAndTheProgramLivesOn)
{
    // Its own console, so the Ctrl-C goes to nobody else.
    EXPECT_EQ(runChild(L"--take-ctrl-c", CREATE_NEW_CONSOLE).exitCode, 0u);
}

} // namespace
