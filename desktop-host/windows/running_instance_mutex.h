// SPDX-License-Identifier: MIT
#pragma once

// The named mutex that tells other programs (an installer, an updater about to
// replace the program) that Kestrova is running. It marks, it does not guard:
// nobody takes ownership, and a second start runs as normal. Keep the object
// for the life of the process.
class RunningInstanceMutex {
public:
    static constexpr const wchar_t *kName = L"KestrovaReceiverRunning";

    RunningInstanceMutex();
    ~RunningInstanceMutex();
    RunningInstanceMutex(const RunningInstanceMutex &) = delete;
    RunningInstanceMutex &operator=(const RunningInstanceMutex &) = delete;

    bool isHeld() const { return m_handle != nullptr; }
    // Another Kestrova process had made the name first.
    bool alreadyExisted() const { return m_alreadyExisted; }

private:
    void *m_handle = nullptr;
    bool m_alreadyExisted = false;
};
