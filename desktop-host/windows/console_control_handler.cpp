// SPDX-License-Identifier: MIT
#include "console_control_handler.h"

#include <windows.h>

#include <mutex>

namespace {

std::mutex g_lock;
std::function<void()> *g_callback = nullptr;

// Set when the handler goes, so a close waiting for the program to end can
// return. It lives as long as the process: a waiting close may still hold it.
HANDLE releasedEvent()
{
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

} // namespace

ConsoleControlHandler::ConsoleControlHandler(std::function<void()> onEndRequested)
    : m_onEndRequested(std::move(onEndRequested))
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_callback || !releasedEvent())
        return;
    ResetEvent(releasedEvent());
    m_installed = SetConsoleCtrlHandler(reinterpret_cast<PHANDLER_ROUTINE>(&ConsoleControlHandler::route), TRUE) != 0;
    if (m_installed)
        g_callback = &m_onEndRequested;
}

ConsoleControlHandler::~ConsoleControlHandler()
{
    if (!m_installed)
        return;
    SetConsoleCtrlHandler(reinterpret_cast<PHANDLER_ROUTINE>(&ConsoleControlHandler::route), FALSE);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_callback = nullptr;
    }
    SetEvent(releasedEvent());
}

int __stdcall ConsoleControlHandler::route(unsigned long event)
{
    // A log-off reaches every console program, also one of another user's
    // session: it is no request to this one.
    const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !closing)
        return FALSE;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_callback)
            return FALSE;
        (*g_callback)();
    }
    // The process ends when a close returns; let the program close its
    // session first, as it does after Ctrl-C.
    if (closing)
        WaitForSingleObject(releasedEvent(), kCloseGraceMs);
    return TRUE;
}
