// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <vector>

// Starts the running executable again with the given arguments, collects what it writes into a
// pipe, then waits for its exit code. When the pipe or the process cannot be made, the result
// keeps its defaults: exit code 0xffffffff and no output.
ChildResult runChild(const std::wstring &commandLineTail, DWORD creationFlags, bool withStreams)
{
    ChildResult result;
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" " + commandLineTail;

    SECURITY_ATTRIBUTES inheritable { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        return result;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = withStreams ? STARTF_USESTDHANDLES : 0;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process {};
    // CreateProcessW may write into the command line, so it gets its own terminated, writable
    // copy.
    std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back(L'\0');
    const BOOL started = CreateProcessW(
        program, mutableLine.data(), nullptr, nullptr, withStreams, creationFlags, nullptr, nullptr, &startup, &process);
    // The parent's write end has to go before the loop: while it is open, ReadFile would wait for
    // more instead of reporting the end.
    CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD count = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &count, nullptr) && count > 0)
            result.output.append(buffer, count);
        WaitForSingleObject(process.hProcess, 30000);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(readEnd);
    return result;
}
