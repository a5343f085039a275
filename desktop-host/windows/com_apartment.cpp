// SPDX-License-Identifier: MIT
#include "com_apartment.h"

#include <objbase.h>

ComApartment::ComApartment()
    : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)),
      // S_FALSE: already a single-threaded apartment; it still counts, and
      // still needs its CoUninitialize.
      m_initialised(SUCCEEDED(m_result))
{
}

ComApartment::~ComApartment()
{
    if (m_initialised)
        CoUninitialize();
}
