// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Ctrl-C, Ctrl-Break and closing the console window, as one request to end:
// what SIGINT and SIGTERM are on Linux. The system calls the handler on a
// thread of its own, so `onEndRequested` must only hand the request on to the
// main thread. One handler at a time per process.
class ConsoleControlHandler {
public:
    explicit ConsoleControlHandler(std::function<void()> onEndRequested);
    // Lets a close that waits for the program to end finish.
    ~ConsoleControlHandler();
    ConsoleControlHandler(const ConsoleControlHandler &) = delete;
    ConsoleControlHandler &operator=(const ConsoleControlHandler &) = delete;

    bool isInstalled() const { return m_installed; }

    // How long closing the console waits for the program to end on its own:
    // the system ends it after about five seconds whatever the handler does.
    static constexpr unsigned long kCloseGraceMs = 4500;

private:
    static int __stdcall route(unsigned long event);

    std::function<void()> m_onEndRequested;
    bool m_installed = false;
};
