// SPDX-License-Identifier: MIT
#include "command_line_arguments.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <climits>

// Splits a UTF-16 command line, drops the program path and converts each remaining argument with
// toUtf8. An argument that cannot be converted stays in the list as an empty string, so the later
// ones keep their positions.
std::vector<std::string> CommandLineArguments::ofThisProcess()
{
    return split(GetCommandLineW());
}

std::vector<std::string> CommandLineArguments::split(const wchar_t *commandLine)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **parts = CommandLineToArgvW(commandLine, &count);
    if (!parts)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(toUtf8(std::wstring_view(parts[i], wcsnlen(parts[i], kMaxUnits))));
    // The array and its strings are one block, so a single LocalFree releases both.
    LocalFree(parts);
    return arguments;
}

std::string CommandLineArguments::toUtf8(std::wstring_view text)
{
    const int units = static_cast<int>(std::min(text.size(), kMaxUnits));
    if (units == 0)
        return {};
    // Without an output buffer this call only measures: "é" is one unit but gives 2 bytes.
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), units, utf8.data(), bytes, nullptr, nullptr) != bytes)
        return {};
    return utf8;
}
