// SPDX-License-Identifier: MIT
#include "headless/stdin_command_reader.h"
#include "posix/file_descriptor_input.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// Commands written into a real pipe, read through the event loop as standard
// input is.
class StdinCommandReaderTest : public testing::Test {
protected:
    // The input under test reads from m_pipe[0], and the test writes to m_pipe[1].
    void SetUp() override { ASSERT_EQ(::pipe(m_pipe), 0); }
    void TearDown() override
    {
        ::close(m_pipe[0]);
        // A test that closes the write end itself sets it to -1, which keeps it from being closed
        // twice.
        if (m_pipe[1] >= 0)
            ::close(m_pipe[1]);
    }
    // The reader runs on this same thread, so the text has to fit into the pipe's buffer or the
    // call would block.
    void write(const std::string &text) { ASSERT_EQ(::write(m_pipe[1], text.data(), text.size()), ssize_t(text.size())); }

    int m_pipe[2] = { -1, -1 };
};

TEST_F(StdinCommandReaderTest, SplitsLinesIntoCommandsWhateverTheChunksAndLineEnds)
{
    auto input = std::make_unique<FileDescriptorInput>(m_pipe[0]);
    // Attached before the input is moved away. Moving the unique_ptr leaves the object itself in
    // place, so the spy stays connected.
    QSignalSpy ended(input.get(), &CommandInput::ended);
    StdinCommandReader reader(std::move(input));
    QSignalSpy commands(&reader, &StdinCommandReader::commandReceived);

    // A line split across two reads, a Windows line end, blank lines and
    // spaces around the argument.
    write("quality 72");
    // An unfinished line must give no command. The wait also runs the event loop, so this half is
    // read before the rest is written.
    ASSERT_FALSE(commands.wait(100));
    write("0p\r\n\n  pair  \nvirtual-camera   on \r\nquit\n");
    ::close(m_pipe[1]);
    m_pipe[1] = -1;
    // Waits for the end and not for the first command, so that all four are in before they are
    // counted.
    ASSERT_TRUE(ended.wait(5000));

    ASSERT_EQ(commands.size(), 4);
    const QList<QStringList> expected = { { "quality", "720p" }, { "pair", "" }, { "virtual-camera", "on" }, { "quit", "" } };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(commands[i][0].toString(), expected[i][0]);
        EXPECT_EQ(commands[i][1].toString(), expected[i][1]);
    }
}

TEST_F(StdinCommandReaderTest, DropsARunawayLineAndReadsOn)
{
    StdinCommandReader reader(std::make_unique<FileDescriptorInput>(m_pipe[0]));
    QSignalSpy commands(&reader, &StdinCommandReader::commandReceived);
    write(std::string(5000, 'x'));
    ASSERT_FALSE(commands.wait(200));
    // The first newline only ends the dropped line, so one command arrives and not two.
    write("\nstop\n");
    ASSERT_TRUE(commands.wait(5000));
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0][0].toString(), QStringLiteral("stop"));
}

} // namespace
