// SPDX-License-Identifier: MIT
// The Windows layer's tests. Started with a role as its first argument, the
// program is instead the second process a test needs, and its exit code is
// the answer.
#include "command_line_arguments.h"
#include "console_control_handler.h"
#include "running_instance_mutex.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

namespace {

// 0 when another process holds the running-instance mutex, 1 when nobody does.
int probeMutex()
{
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, RunningInstanceMutex::kName);
    if (!mutex)
        return 1;
    CloseHandle(mutex);
    return 0;
}

// Writes its arguments, UTF-8, one a line; the role itself is the first.
int printArguments()
{
    _setmode(_fileno(stdout), _O_BINARY);
    for (const std::string &argument : CommandLineArguments::ofThisProcess())
        std::printf("%s\n", argument.c_str());
    std::fflush(stdout);
    return 0;
}

// 0 when Ctrl-C reached the handler and the process lived on.
int takeCtrlC()
{
    HANDLE called = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const ConsoleControlHandler handler([called] { SetEvent(called); });
    if (!handler.isInstalled())
        return 2;
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        return 3;
    return WaitForSingleObject(called, 5000) == WAIT_OBJECT_0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments = CommandLineArguments::ofThisProcess();
    const std::string role = arguments.empty() ? std::string() : arguments.front();
    if (role == "--probe-mutex")
        return probeMutex();
    if (role == "--print-arguments")
        return printArguments();
    if (role == "--take-ctrl-c")
        return takeCtrlC();

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
