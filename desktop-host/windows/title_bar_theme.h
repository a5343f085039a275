// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <optional>

// Colours a window's title bar dark or light as the user's app mode says
// (Settings → Personalisation → Colours → "Choose your app mode"), and keeps
// it so while the window lives: the system draws the frame, so the app's own
// dark screens would otherwise sit under a white bar.
class TitleBarTheme {
public:
    // DwmSetWindowAttribute's shape, so tests can see what is asked of the
    // window manager (wine's takes every attribute and does nothing).
    using AttributeSetter = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);

    // The attribute's number since Windows 10 2004, and before that (1809 to
    // 1909), when it was not yet documented.
    static constexpr DWORD kDarkModeAttribute = 20;
    static constexpr DWORD kDarkModeAttributeBefore2004 = 19;

    explicit TitleBarTheme(AttributeSetter setter = nullptr);
    ~TitleBarTheme();
    TitleBarTheme(const TitleBarTheme &) = delete;
    TitleBarTheme &operator=(const TitleBarTheme &) = delete;

    // True for light, false for dark, nothing when the value is missing or no
    // number (a Windows older than 1809): the title bar then stays as it is.
    static std::optional<bool> appsUseLightTheme();

    // Colours the window's title bar now. False when there was nothing to read
    // or the system took neither attribute.
    bool apply(HWND window) const;

    // Applies now and again each time the user changes the app mode or the
    // accent colour, until the window is destroyed or this object is.
    bool follow(HWND window);

    // The messages that say the colours changed: the settings broadcast named
    // "ImmersiveColorSet" (the app mode switch) and the window manager's
    // colourisation change (the accent colour).
    static bool isColourChange(UINT message, LPARAM lParam);

private:
    static LRESULT CALLBACK subclassProcedure(
        HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);

    AttributeSetter m_setter;
    HWND m_followed = nullptr;
};
