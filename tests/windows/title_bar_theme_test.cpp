// SPDX-License-Identifier: MIT
#include "title_bar_theme.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Runs TitleBarTheme on a real window, with recordAttribute in place of the system call that sets
// a window attribute. A test writes the user's theme value to the registry, the theme reads it,
// and the recorder notes the call in g_calls and answers according to g_accepted. Both are globals
// because a plain function pointer carries no state, so SetUp resets them for each test. The
// registry value is shared by the whole user account, so these tests must not run side by side.
constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

struct AttributeCall {
    HWND window;
    DWORD attribute;
    BOOL value;
};

std::vector<AttributeCall> g_calls;
// The attribute numbers the recorded "system" takes.
std::vector<DWORD> g_accepted;

// Notes the call before deciding the answer, so refused attributes are counted too. The value is
// copied at once, as the pointer need only be good during the call.
HRESULT WINAPI recordAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    EXPECT_EQ(size, sizeof(BOOL));
    g_calls.push_back({ window, attribute, *static_cast<const BOOL *>(value) });
    for (const DWORD accepted : g_accepted)
        if (accepted == attribute)
            return S_OK;
    return E_INVALIDARG;
}

// A real top-level window under wine, and the user's theme value written in
// this wine prefix's registry (put back as it was afterwards).
class TitleBarThemeTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        // Both attribute numbers are accepted by default, so one apply makes one call.
        g_accepted = { TitleBarTheme::kDarkModeAttribute, TitleBarTheme::kDarkModeAttributeBefore2004 };
        // m_saved stays empty when no DWORD could be read, and TearDown then removes the value
        // instead of writing one.
        DWORD value = 0;
        DWORD size = sizeof value;
        if (RegGetValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size)
            == ERROR_SUCCESS)
            m_saved = value;

        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KestrovaTitleBarTest";
        // The class stays registered for the life of the process, so from the second test on this
        // call fails and the window uses the class already there.
        RegisterClassW(&windowClass);
        m_window = CreateWindowExW(0, windowClass.lpszClassName, L"Kestrova", WS_OVERLAPPEDWINDOW, 10, 10, 640, 360,
            nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(m_window, nullptr);
    }

    void TearDown() override
    {
        // Null when a test has destroyed the window itself.
        if (m_window)
            DestroyWindow(m_window);
        if (m_saved)
            writeTheme(*m_saved);
        else
            removeTheme();
    }

    // ASSERT_EQ needs a function returning void. On failure it leaves this helper, while the
    // calling test goes on.
    static void writeTheme(DWORD value)
    {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &value, sizeof value),
            ERROR_SUCCESS);
    }

    static void removeTheme() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme"); }

    static void broadcastColourChange(HWND window, const wchar_t *area)
    {
        // SendMessageW returns only after the window has handled the message, so a test can look
        // at g_calls straight away.
        SendMessageW(window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area));
    }

    HWND m_window = nullptr;
    std::optional<DWORD> m_saved;
};

TEST_F(TitleBarThemeTest, ReadsTheUsersAppMode)
{
    writeTheme(0);
    // An empty optional is not equal to false, so this tells a stored 0 from a missing value.
    EXPECT_EQ(TitleBarTheme::appsUseLightTheme(), false);
    writeTheme(1);
    EXPECT_EQ(TitleBarTheme::appsUseLightTheme(), true);
    // Any value but 0 is light.
    writeTheme(7);
    EXPECT_EQ(TitleBarTheme::appsUseLightTheme(), true);
    removeTheme();
    EXPECT_EQ(TitleBarTheme::appsUseLightTheme(), std::nullopt);
    // A value that is no number reads as none.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_SZ, L"0", 4), ERROR_SUCCESS);
    EXPECT_EQ(TitleBarTheme::appsUseLightTheme(), std::nullopt);
}

TEST_F(TitleBarThemeTest, DarkModeGivesADarkTitleBarAndLightModeALightOne)
{
    const TitleBarTheme theme(&recordAttribute);
    writeTheme(0);
    EXPECT_TRUE(theme.apply(m_window));
    writeTheme(1);
    EXPECT_TRUE(theme.apply(m_window));
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].window, m_window);
    // Written as a number, not as the constant, so a changed constant is noticed.
    EXPECT_EQ(g_calls[0].attribute, 20u);
    // The two scales run opposite ways: 0 in the registry means dark and gives TRUE, 1 means light
    // and gives FALSE.
    EXPECT_EQ(g_calls[0].value, TRUE);
    EXPECT_EQ(g_calls[1].attribute, 20u);
    EXPECT_EQ(g_calls[1].value, FALSE);
}

TEST_F(TitleBarThemeTest, LeavesTheTitleBarAloneWithoutTheValue)
{
    const TitleBarTheme theme(&recordAttribute);
    removeTheme();
    EXPECT_FALSE(theme.apply(m_window));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(TitleBarThemeTest, FallsBackToTheOlderAttributeOnWindows10Before2004)
{
    g_accepted = { TitleBarTheme::kDarkModeAttributeBefore2004 };
    const TitleBarTheme theme(&recordAttribute);
    writeTheme(0);
    EXPECT_TRUE(theme.apply(m_window));
    // Two calls for one apply: the newer attribute is tried and refused, then the older one is
    // taken.
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].attribute, 19u);
    EXPECT_EQ(g_calls[1].value, TRUE);

    g_calls.clear();
    g_accepted.clear();
    EXPECT_FALSE(theme.apply(m_window)) << "a system that takes neither is reported";
}

TEST_F(TitleBarThemeTest, FollowsTheUserSwitchingModeWhileTheWindowIsOpen)
{
    TitleBarTheme theme(&recordAttribute);
    writeTheme(1);
    ASSERT_TRUE(theme.follow(m_window));
    // follow sets the title bar once by itself, before any message arrives.
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls.back().value, FALSE);

    writeTheme(0);
    broadcastColourChange(m_window, L"ImmersiveColorSet");
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls.back().window, m_window);
    EXPECT_EQ(g_calls.back().value, TRUE);

    // Other settings changes leave the title bar alone.
    broadcastColourChange(m_window, L"Policy");
    // This message names no area, so the pointer is null and must not be read as text.
    SendMessageW(m_window, WM_SETTINGCHANGE, 0, 0);
    EXPECT_EQ(g_calls.size(), 2u);

    writeTheme(1);
    // The colorization message counts as a change without any area name, and the registry value is
    // read afresh.
    SendMessageW(m_window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls.back().value, FALSE);

    // Once the window is gone nothing is left pointing at it.
    DestroyWindow(m_window);
    // Keeps TearDown from destroying the window again. The theme is still alive here and is
    // destroyed after its window.
    m_window = nullptr;
}

TEST_F(TitleBarThemeTest, StopsFollowingWhenDestroyedBeforeTheWindow)
{
    writeTheme(0);
    {
        TitleBarTheme theme(&recordAttribute);
        ASSERT_TRUE(theme.follow(m_window));
    }
    // Drops the call follow made, so anything recorded from here on would come from a theme that
    // no longer exists.
    g_calls.clear();
    broadcastColourChange(m_window, L"ImmersiveColorSet");
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(TitleBarThemeTest, TheSystemsOwnCallTakesTheWindow)
{
    writeTheme(0);
    // Built without a recorder, so apply goes through the system's own function and needs a real
    // window.
    const TitleBarTheme theme;
    EXPECT_TRUE(theme.apply(m_window));
}

} // namespace
