// SPDX-License-Identifier: MIT
#include "console_attachment.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace {

// A stream the C runtime could not connect at start-up (a windowed program
// has none) has no operating-system handle behind it. A stream that has one
// was redirected by whoever started the program, to a file or a pipe, and
// stays where it was sent.
bool isConnected(std::FILE *stream)
{
    const int descriptor = _fileno(stream);
    if (descriptor < 0)
        return false;
    const intptr_t handle = _get_osfhandle(descriptor);
    return handle != -1 && handle != -2;
}

} // namespace

ConsoleAttachment::Outcome ConsoleAttachment::attach()
{
    return attach(IsDebuggerPresent());
}

ConsoleAttachment::Outcome ConsoleAttachment::attach(bool debuggerPresent)
{
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        reopenStandardStreams();
        return Outcome::parentConsole;
    }
    if (!debuggerPresent || !AllocConsole())
        return Outcome::none;
    reopenStandardStreams();
    return Outcome::newConsole;
}

void ConsoleAttachment::reopenStandardStreams()
{
    std::FILE *reopened = nullptr;
    if (!isConnected(stdin))
        freopen_s(&reopened, "CONIN$", "r", stdin);
    if (!isConnected(stdout) && freopen_s(&reopened, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (!isConnected(stderr) && freopen_s(&reopened, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    // The C++ streams hold their own view of the C ones; make them see the
    // reopened streams.
    std::ios::sync_with_stdio();
    std::cout.clear();
    std::cerr.clear();
    std::cin.clear();
}
