// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The program's arguments as UTF-8. Windows hands a program its command line
// as UTF-16; the narrow argv a C++ main gets is in the ANSI code page and
// loses every character that page lacks, so a pairing link or a file name in
// another script would arrive mangled.
class CommandLineArguments {
public:
    // At most this many UTF-16 units of one argument are read: the longest
    // command line Windows starts a program with.
    static constexpr std::size_t kMaxUnits = 32767;

    // This process's arguments, without the program path.
    static std::vector<std::string> ofThisProcess();

    // The arguments of a command line written as CreateProcessW takes it,
    // without the first one (the program path). Empty when it cannot be split.
    static std::vector<std::string> split(const wchar_t *commandLine);

    // Text that is no valid UTF-16 (a lone surrogate) cannot be said in UTF-8
    // and becomes an empty string, which no command takes for something else.
    static std::string toUtf8(std::wstring_view text);
};
