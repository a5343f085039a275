// SPDX-License-Identifier: MIT
#include "shared_memory_section.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

// Keeps one process-wide record of a mapped section and releases it. close puts each field back to
// its unopened value, so the destructor's call after an earlier close finds nothing to release.
SharedMemorySection &SharedMemorySection::instance()
{
    static SharedMemorySection section;
    return section;
}

SharedMemorySection::~SharedMemorySection()
{
    close();
}

void SharedMemorySection::close()
{
#ifdef Q_OS_WIN
    if (m_view)
        UnmapViewOfFile(m_view);
    if (m_handle)
        CloseHandle(m_handle);
    m_handle = nullptr;
#else
    if (m_view)
        munmap(m_view, m_size);
    // 0 is a valid descriptor, so -1 stands for none here.
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
#endif
    m_view = nullptr;
    m_size = 0;
    m_open = false;
}
