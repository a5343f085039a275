// SPDX-License-Identifier: MIT
// The Windows layer's tests. Started with a role as its first argument, the
// program is instead the second process a test needs, and its exit code is
// the answer.
#include "command_line_arguments.h"
#include "console_control_handler.h"
#include "running_instance_mutex.h"
#include "standard_input_reader.h"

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

// Types a line into its own console, as a user would, reads it back through
// the reader, and writes what arrived to the file named, UTF-8.
int readTypedLine(const std::wstring &outputPath)
{
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE)
        return 2;
    const std::wstring typed = L"quality \u043f\u0440\u0438\u043c\u0435\u0440 \U0001F642\r";
    std::vector<INPUT_RECORD> keys;
    for (const wchar_t unit : typed) {
        INPUT_RECORD key {};
        key.EventType = KEY_EVENT;
        key.Event.KeyEvent.bKeyDown = TRUE;
        key.Event.KeyEvent.wRepeatCount = 1;
        key.Event.KeyEvent.uChar.UnicodeChar = unit;
        key.Event.KeyEvent.wVirtualKeyCode = unit == L'\r' ? VK_RETURN : 0;
        keys.push_back(key);
    }
    DWORD written = 0;
    if (!WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written))
        return 3;

    HANDLE arrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::string text;
    const StandardInputReader reader(input, [&](std::string_view bytes) {
        text.append(bytes);
        if (text.find('\n') != std::string::npos)
            SetEvent(arrived);
    }, [] {});
    if (WaitForSingleObject(arrived, 5000) != WAIT_OBJECT_0)
        return 4;
    HANDLE file = CreateFileW(outputPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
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
    if (role == "--read-typed-line" && arguments.size() == 2) {
        const int units = MultiByteToWideChar(CP_UTF8, 0, arguments[1].c_str(), -1, nullptr, 0);
        std::wstring path(static_cast<size_t>(units), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, arguments[1].c_str(), -1, path.data(), units);
        path.resize(static_cast<size_t>(units - 1));
        return readTypedLine(path);
    }

    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
