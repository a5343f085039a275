// SPDX-License-Identifier: MIT
#include "running_instance_mutex.h"

#include <windows.h>

// Creates a named mutex without taking ownership and notes whether the name existed already.
RunningInstanceMutex::RunningInstanceMutex()
{
    m_handle = CreateMutexW(nullptr, FALSE, kName);
    // CreateMutexW also succeeds on an existing name, so only the last error tells the two apart.
    m_alreadyExisted = m_handle && GetLastError() == ERROR_ALREADY_EXISTS;
}

RunningInstanceMutex::~RunningInstanceMutex()
{
    if (m_handle)
        CloseHandle(m_handle);
}
