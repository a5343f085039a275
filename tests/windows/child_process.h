// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <string>

// Runs this test program again as a second process with a role (one of
// main.cpp's) and its arguments, and waits for it.
struct ChildResult {
    DWORD exitCode = 0xffffffff;
    std::string output; // its standard output, bytes as written
};

// `commandLineTail` is appended to the program path as CreateProcessW takes it.
// Without `withStreams` the child gets no standard handles, as a program
// started from Explorer.
ChildResult runChild(const std::wstring &commandLineTail, DWORD creationFlags = 0, bool withStreams = true);
