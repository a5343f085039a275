// SPDX-License-Identifier: MIT
#include "standard_input_reader.h"

#include "command_line_arguments.h"

#include <windows.h>

#include <mutex>
#include <string>

struct StandardInputReader::State {
    HANDLE input = nullptr;
    bool console = false;
    std::mutex lock;
    bool stopping = false;
    Received received;
    Ended ended;

    // False once the reader is going: the caller's objects may be gone.
    bool deliver(std::string_view bytes)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping)
            return false;
        received(bytes);
        return true;
    }

    void end()
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!stopping && ended)
            ended();
    }
};

namespace {

DWORD WINAPI readUntilEnd(void *parameter)
{
    // The thread holds its own reference: it may outlive the reader.
    std::shared_ptr<StandardInputReader::State> state(
        *static_cast<std::shared_ptr<StandardInputReader::State> *>(parameter));
    delete static_cast<std::shared_ptr<StandardInputReader::State> *>(parameter);

    for (;;) {
        bool more = false;
        if (state->console) {
            wchar_t units[512];
            DWORD count = 0;
            if (ReadConsoleW(state->input, units, static_cast<DWORD>(std::size(units)), &count, nullptr) && count > 0) {
                // A surrogate pair split across two reads would be lost; a
                // line typed at a console comes whole in practice.
                const std::string text = CommandLineArguments::toUtf8(std::wstring_view(units, count));
                more = state->deliver(text);
            }
        } else {
            char bytes[1024];
            DWORD count = 0;
            if (ReadFile(state->input, bytes, sizeof bytes, &count, nullptr) && count > 0)
                more = state->deliver(std::string_view(bytes, count));
        }
        if (!more)
            break;
    }
    state->end();
    return 0;
}

} // namespace

StandardInputReader::StandardInputReader(void *input, Received received, Ended ended)
    : m_state(std::make_shared<State>())
{
    m_state->input = input ? input : GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    m_state->console = GetConsoleMode(m_state->input, &mode) != 0;
    m_state->received = std::move(received);
    m_state->ended = std::move(ended);
    if (!m_state->input || m_state->input == INVALID_HANDLE_VALUE)
        return;
    auto *parameter = new std::shared_ptr<State>(m_state);
    m_thread = CreateThread(nullptr, 0, &readUntilEnd, parameter, 0, nullptr);
    if (!m_thread)
        delete parameter;
}

StandardInputReader::~StandardInputReader()
{
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->stopping = true;
    }
    if (!m_thread)
        return;
    // The thread may be between two reads when the first cancel comes, so
    // cancel again until it has gone or the wait is up.
    const ULONGLONG deadline = GetTickCount64() + kStopWaitMs;
    do {
        CancelSynchronousIo(m_thread);
        if (WaitForSingleObject(m_thread, 20) == WAIT_OBJECT_0)
            break;
    } while (GetTickCount64() < deadline);
    CloseHandle(m_thread);
}
