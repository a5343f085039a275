// SPDX-License-Identifier: MIT
#include "title_bar_theme.h"

#include <commctrl.h>
#include <dwmapi.h>

namespace {

constexpr UINT_PTR kSubclassId = 0x4b54; // any number unique to this subclass

} // namespace

TitleBarTheme::TitleBarTheme(AttributeSetter setter) : m_setter(setter ? setter : &DwmSetWindowAttribute) { }

TitleBarTheme::~TitleBarTheme()
{
    // The subclass holds a bare pointer to this object, so it must come off before the object
    // goes. A window destroyed earlier has already cleared m_followed in subclassProcedure.
    if (m_followed && IsWindow(m_followed))
        RemoveWindowSubclass(m_followed, &TitleBarTheme::subclassProcedure, kSubclassId);
}

std::optional<bool> TitleBarTheme::appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER,
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme", RRF_RT_REG_DWORD,
        nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value != 0;
}

bool TitleBarTheme::apply(HWND window) const
{
    const std::optional<bool> light = appsUseLightTheme();
    if (!light)
        return false;
    // The attribute takes a four-byte BOOL, not a C++ bool, and its sense is the reverse of the
    // registry value's: light gives FALSE.
    const BOOL dark = *light ? FALSE : TRUE;
    if (SUCCEEDED(m_setter(window, kDarkModeAttribute, &dark, sizeof dark)))
        return true;
    return SUCCEEDED(m_setter(window, kDarkModeAttributeBefore2004, &dark, sizeof dark));
}

bool TitleBarTheme::follow(HWND window)
{
    // The old window is let go first, so that no more than one window points at this object.
    if (m_followed && IsWindow(m_followed))
        RemoveWindowSubclass(m_followed, &TitleBarTheme::subclassProcedure, kSubclassId);
    m_followed = nullptr;
    // `this` comes back as `self` in subclassProcedure. On failure m_followed stays null and the
    // destructor has nothing to remove.
    if (!SetWindowSubclass(window, &TitleBarTheme::subclassProcedure, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
        return false;
    m_followed = window;
    // Even when this returns false the window remains followed, and the next colour change tries
    // again.
    return apply(window);
}

bool TitleBarTheme::isColourChange(UINT message, LPARAM lParam)
{
    if (message == WM_DWMCOLORIZATIONCOLORCHANGED)
        return true;
    // Many settings broadcasts carry no name, so lParam is checked before it is read as a string.
    if (message != WM_SETTINGCHANGE || lParam == 0)
        return false;
    return lstrcmpW(reinterpret_cast<const wchar_t *>(lParam), L"ImmersiveColorSet") == 0;
}

LRESULT CALLBACK TitleBarTheme::subclassProcedure(
    HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
{
    auto *theme = reinterpret_cast<TitleBarTheme *>(self);
    if (isColourChange(message, lParam))
        theme->apply(window);
    // The last message a window gets: the subclass has to be gone before the window is, and the
    // destructor must not touch the dead handle.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, &TitleBarTheme::subclassProcedure, kSubclassId);
        theme->m_followed = nullptr;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}
