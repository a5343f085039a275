// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// The record of the shared-memory section through which frames would reach a
// virtual-camera component. This host carries no component, so nothing opens
// the section yet; the record exists so that switching the camera off always
// releases whatever a component build would have mapped.
class SharedMemorySection {
public:
    // Process-wide, created on first use; closed once more at process exit.
    static SharedMemorySection &instance();

    SharedMemorySection(const SharedMemorySection &) = delete;
    SharedMemorySection &operator=(const SharedMemorySection &) = delete;
    ~SharedMemorySection();

    bool isOpen() const { return m_open; }
    quint64 size() const { return m_size; }

    // Unmaps the view and closes the handle where there are any; harmless on a
    // record that was never opened, and may be repeated.
    void close();

private:
    SharedMemorySection() = default;

    bool m_open = false;
    quint64 m_size = 0;
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_handle = -1;
#endif
    void *m_view = nullptr;
};
