// SPDX-License-Identifier: MIT
#include "child_process.h"
#include "command_line_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how a UTF-16 command line becomes a list of UTF-8 arguments without the program name. The
// table sends whole lines through split, a long string tests the limit in toUtf8, and a second
// process prints the arguments it got from a real process start. Expected non-Latin texts are
// spelled as UTF-8 bytes.
struct SplitCase {
    const wchar_t *commandLine;
    std::vector<std::string> arguments;
};

class CommandLineSplit : public testing::TestWithParam<SplitCase> { };

TEST_P(CommandLineSplit, GivesUtf8ArgumentsWithoutTheProgram)
{
    EXPECT_EQ(CommandLineArguments::split(GetParam().commandLine), GetParam().arguments);
}

// "Gr...\x9f" and "e" are separate literals because a hex escape takes in every hex digit after
// it, and e is one.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineSplit,
    testing::Values(SplitCase { L"kestrova.exe", {} },
        SplitCase { L"\"C:\\Program Files\\Kestrova\\kestrova.exe\" receive --json", { "receive", "--json" } },
        SplitCase { L"kestrova.exe \"kestrova://connect?host=10.0.0.2&port=8090\"",
            { "kestrova://connect?host=10.0.0.2&port=8090" } },
        SplitCase { L"kestrova.exe Grüße пример 日本語 \"with space\"",
            { "Gr\xc3\xbc\xc3\x9f" "e", "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                "with space" } },
        // A character outside the basic plane is a surrogate pair in UTF-16.
        SplitCase { L"kestrova.exe \U0001F642", { "\xf0\x9f\x99\x82" } },
        // A lone surrogate is no text: the argument is kept, empty, so the
        // ones after it keep their places.
        SplitCase { L"kestrova.exe a \xD800 b", { "a", "", "b" } }));

TEST(CommandLineArguments, ReadsAtMostTheLongestCommandLine)
{
    // Ten units too many. An x is one byte in UTF-8, so the size in bytes equals the number of
    // units kept.
    const std::wstring longer(CommandLineArguments::kMaxUnits + 10, L'x');
    EXPECT_EQ(CommandLineArguments::toUtf8(longer).size(), CommandLineArguments::kMaxUnits);
}

TEST(CommandLineArguments, ASecondProcessGetsNonLatinArgumentsAsUtf8)
{
    const ChildResult child = runChild(L"--print-arguments Grüße пример 日本語 \U0001F642 \"two words\"");
    ASSERT_EQ(child.exitCode, 0u);
    // The role comes first because only the program name is dropped. The child writes in binary
    // mode, so lines end in a bare \n.
    EXPECT_EQ(child.output,
        "--print-arguments\n"
        "Gr\xc3\xbc\xc3\x9f" "e\n"
        "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80\n"
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n"
        "\xf0\x9f\x99\x82\n"
        "two words\n");
}

} // namespace
