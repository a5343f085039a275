// SPDX-License-Identifier: MIT
#include "com_apartment.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <thread>

namespace {

APTTYPE apartmentOfThisThread()
{
    APTTYPE type {};
    APTTYPEQUALIFIER qualifier {};
    if (FAILED(CoGetApartmentType(&type, &qualifier)))
        return static_cast<APTTYPE>(-2);
    return type;
}

// Each case on a fresh thread: COM's state belongs to the thread.
TEST(ComApartment, MakesASingleThreadedApartmentForItsLifeOnly)
{
    std::thread([] {
        {
            const ComApartment apartment;
            EXPECT_TRUE(apartment.isInitialised());
            // The first single-threaded apartment of a process is its main one.
            const APTTYPE type = apartmentOfThisThread();
            EXPECT_TRUE(type == APTTYPE_STA || type == APTTYPE_MAINSTA) << type;
        }
        EXPECT_EQ(apartmentOfThisThread(), static_cast<APTTYPE>(-2)) << "COM was left initialised";
    }).join();
}

TEST(ComApartment, LeavesAMultiThreadedThreadAsItFoundIt)
{
    std::thread([] {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        {
            const ComApartment apartment;
            EXPECT_FALSE(apartment.isInitialised());
            EXPECT_EQ(apartment.result(), RPC_E_CHANGED_MODE);
        }
        EXPECT_EQ(apartmentOfThisThread(), APTTYPE_MTA);
        CoUninitialize();
    }).join();
}

} // namespace
