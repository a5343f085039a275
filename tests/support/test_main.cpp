// SPDX-License-Identifier: MIT
// Tests drive Qt event loops (sockets, timers, coroutines), so one
// QCoreApplication lives for the whole run.
#include <QCoreApplication>

#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
