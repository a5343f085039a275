// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string_view>

// Reads standard input (or the handle given) on a thread of its own: neither a
// console nor an anonymous pipe can be watched by an event loop the way a
// socket is. A console's typing arrives as UTF-8 whatever its code page; a
// pipe's or a file's bytes as they are. The callbacks run on the reading
// thread, never after the reader is destroyed.
class StandardInputReader {
public:
    using Received = std::function<void(std::string_view bytes)>;
    using Ended = std::function<void()>;

    // input: a Windows HANDLE; nullptr for this process's standard input.
    StandardInputReader(void *input, Received received, Ended ended);
    ~StandardInputReader();
    StandardInputReader(const StandardInputReader &) = delete;
    StandardInputReader &operator=(const StandardInputReader &) = delete;

    bool isReading() const { return m_thread != nullptr; }

    // How long destruction waits for a read to give up before leaving the
    // thread to end with the process.
    static constexpr unsigned long kStopWaitMs = 1000;

    struct State;

private:
    std::shared_ptr<State> m_state;
    void *m_thread = nullptr;
};
