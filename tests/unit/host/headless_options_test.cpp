// SPDX-License-Identifier: MIT
#include "headless/headless_options.h"
#include "headless/terminal_qr_code.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using Command = HeadlessOptions::Command;

// Unwraps the result for command lines that ought to be valid. parse returns either options or a
// UsageError; on an error this marks the test as failed and returns default options, since
// std::get would throw on the wrong alternative.
HeadlessOptions parsed(const QStringList &arguments)
{
    auto result = HeadlessOptions::parse(arguments);
    if (auto *error = std::get_if<HeadlessOptions::UsageError>(&result)) {
        ADD_FAILURE() << error->message.toStdString();
        return {};
    }
    return std::get<HeadlessOptions>(result);
}

TEST(HeadlessOptions, ReadsEachCommand)
{
    // An empty command line is valid and selects the window command.
    EXPECT_EQ(parsed({}).command, Command::window);
    EXPECT_EQ(parsed({ "--version" }).command, Command::version);

    const HeadlessOptions receive = parsed({ "receive", "--interface", "wlan0", "--quality", "720p60", "--json" });
    EXPECT_EQ(receive.command, Command::receive);
    EXPECT_EQ(receive.interfaceName, QStringLiteral("wlan0"));
    EXPECT_EQ(receive.quality, QStringLiteral("720p60"));
    // No --transport was given, so this is the default.
    EXPECT_EQ(receive.transport, QStringLiteral("wifi"));
    EXPECT_TRUE(receive.json);
    EXPECT_FALSE(receive.stay);
    EXPECT_TRUE(parsed({ "receive", "--stay" }).stay);

    const HeadlessOptions send = parsed({ "send", "kestrova://connect?host=h", "--stay", "--json" });
    EXPECT_EQ(send.command, Command::send);
    EXPECT_EQ(send.link, QStringLiteral("kestrova://connect?host=h"));
    EXPECT_TRUE(send.stay);

    const HeadlessOptions set = parsed({ "settings", "set", "sendVideoEnabled", "true" });
    EXPECT_EQ(set.command, Command::settingsSet);
    EXPECT_EQ(set.key, QStringLiteral("sendVideoEnabled"));
    EXPECT_EQ(set.value, QStringLiteral("true"));

    // A link needs no command word: given alone, it still lands in link.
    EXPECT_EQ(parsed({ "kestrova://connect?x" }).link, QStringLiteral("kestrova://connect?x"));
}

TEST(HeadlessOptions, RejectsMalformedCommandLines)
{
    // In the second entry an option stands where the value belongs, so --json must not be taken as
    // the name of a quality. Others have one argument too few, such as a set without a value, or
    // one too many, such as a send with two links.
    const QStringList bad[] = {
        { "receive", "--interface" },
        { "receive", "--quality", "--json" },
        { "receive", "--transport", "bt" },
        { "receive", "extra" },
        { "send" },
        { "send", "a", "b" },
        { "send", "--verbose", "a" },
        { "settings" },
        { "settings", "get" },
        { "settings", "set", "k" },
        { "--version", "x" },
        { "--bogus" },
        { "a", "b" },
    };
    for (const QStringList &arguments : bad) {
        EXPECT_TRUE(std::holds_alternative<HeadlessOptions::UsageError>(HeadlessOptions::parse(arguments)))
            << arguments.join(u' ').toStdString();
    }
}

// A QR code has an odd number of modules a side, so the last row of half blocks is only half used.
// With 33 cells across there are 17 lines, and 17 * 2 = 34 is one off, which the tolerance of 1
// allows.
TEST(TerminalQrCode, DrawsASquareOfHalfBlocks)
{
    const QString art = TerminalQrCode::render(QStringLiteral("kestrova://connect?host=10.0.0.1&port=8090"));
    const QStringList lines = art.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // Two modules a row: the height in lines is about half the width in cells.
    EXPECT_NEAR(lines.size() * 2, lines.first().size(), 1);
    // Blanks trimmed from the end of a line would show up here.
    for (const QString &line : lines)
        EXPECT_EQ(line.size(), lines.first().size());
}

} // namespace
