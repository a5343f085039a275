// SPDX-License-Identifier: MIT
#include "child_process.h"
#include "standard_input_reader.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace {

// What a reader handed over, collected from its thread.
struct Collected {
    // Guards bytes, which the reader's thread appends to while the test's thread may be copying
    // it.
    std::mutex lock;
    std::string bytes;
    // Manual reset: once set it stays set, however often it is waited on.
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Atomic so a test can poll it without the lock. It is raised after the append, so a count
    // above 0 means bytes has that chunk.
    std::atomic<int> deliveries { 0 };

    ~Collected() { CloseHandle(ended); }

    // The callback keeps a pointer to this object, so a Collected must outlive its reader. The
    // tests declare it first, which makes it go last.
    StandardInputReader::Received received()
    {
        return [this](std::string_view chunk) {
            std::lock_guard<std::mutex> guard(lock);
            bytes.append(chunk);
            ++deliveries;
        };
    }
    StandardInputReader::Ended onEnd()
    {
        return [this] { SetEvent(ended); };
    }
    std::string text()
    {
        std::lock_guard<std::mutex> guard(lock);
        return bytes;
    }
};

// Owns both ends and closes those still open. Declared before the reader, it keeps the read handle
// valid until the reader is gone.
struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    Pipe() { CreatePipe(&read, &write, nullptr, 0); }
    ~Pipe()
    {
        if (read)
            CloseHandle(read);
        if (write)
            CloseHandle(write);
    }
    void send(const std::string &text)
    {
        DWORD written = 0;
        WriteFile(write, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    void closeWriteEnd()
    {
        CloseHandle(write);
        // Cleared so the destructor does not close the same handle twice.
        write = nullptr;
    }
};

TEST(StandardInputReader, HandsOverWhatAPipeCarriesUntilItEnds)
{
    Pipe pipe;
    Collected collected;
    const StandardInputReader reader(pipe.read, collected.received(), collected.onEnd());
    ASSERT_TRUE(reader.isReading());
    // Commands as a script pipes them, non-Latin bytes passed as they are.
    const std::string script = "quality 720p\r\npair\nvirtual-camera on\n\xd0\xbf\xd1\x80\xd0\xb8\nquit\n";
    // The cut falls inside a command, after "quality 72", so the text must come out whole even
    // when a line arrives in two writes.
    pipe.send(script.substr(0, 10));
    pipe.send(script.substr(10));
    // Closing the only write end is what ends the stream. Bytes already in the pipe can still be
    // read.
    pipe.closeWriteEnd();
    ASSERT_EQ(WaitForSingleObject(collected.ended, 10000), WAIT_OBJECT_0) << "the end of the pipe was not seen";
    EXPECT_EQ(collected.text(), script);
}

TEST(StandardInputReader, StopsAReadThatWaitsWhenDestroyed)
{
    Pipe pipe;
    Collected collected;
    auto reader = std::make_unique<StandardInputReader>(pipe.read, collected.received(), collected.onEnd());
    pipe.send("stop\n");
    // Waits up to 500 times 10 ms, about 5 seconds, for the first delivery.
    for (int i = 0; i < 500 && collected.deliveries == 0; ++i)
        Sleep(10);
    ASSERT_EQ(collected.text(), "stop\n");
    // The writer stays open: the reader is blocked in its next read.
    Sleep(50);
    const ULONGLONG start = GetTickCount64();
    reader.reset();
    const ULONGLONG took = GetTickCount64() - start;
    std::printf("stopping a blocked reader took %llu ms\n", took);
    // The 500 ms on top of the reader's own limit leaves room for a slow machine.
    EXPECT_LE(took, StandardInputReader::kStopWaitMs + 500);
    // Input after the reader went reaches nobody.
    pipe.send("late\n");
    Sleep(100);
    EXPECT_EQ(collected.text(), "stop\n");
    EXPECT_EQ(WaitForSingleObject(collected.ended, 0), WAIT_TIMEOUT) << "an end was reported after destruction";
}

TEST(StandardInputReader, GivesWhatIsTypedAtAConsoleAsUtf8)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    wchar_t path[MAX_PATH];
    // With 0 as its number, GetTempFileNameW also creates the file. The child then overwrites it.
    GetTempFileNameW(folder, L"kes", 0, path);
    // Its own console, whose input the child types into.
    const ChildResult child = runChild(L"--read-typed-line \"" + std::wstring(path) + L"\"", CREATE_NEW_CONSOLE, false);
    // The child's codes 2, 3 and 4 tell a console that did not open, keys that were not written
    // and a line that did not arrive.
    ASSERT_EQ(child.exitCode, 0u);
    // Delete on close removes the temporary file at CloseHandle.
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    char bytes[256];
    DWORD count = 0;
    ReadFile(file, bytes, sizeof bytes, &count, nullptr);
    CloseHandle(file);
    // The child types \r alone and the console adds the \n. The last character is typed as two
    // surrogate units and must arrive as one four-byte sequence.
    EXPECT_EQ(std::string(bytes, count), "quality \xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80 \xf0\x9f\x99\x82\r\n");
}

TEST(StandardInputReader, ReadsNothingWithoutInput)
{
    Collected collected;
    const StandardInputReader reader(INVALID_HANDLE_VALUE, collected.received(), collected.onEnd());
    EXPECT_FALSE(reader.isReading());
}

} // namespace
