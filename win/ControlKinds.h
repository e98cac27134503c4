#pragma once
// How the layout's kinds become the system's controls: the window class and styles of each kind,
// the main window's style, and the frame a group box paints. The window and the start-up
// benchmark's bare window make their controls through these alike.

#include "Layout.h"

#include <windows.h>

namespace korvanta::win {

struct WindowKind {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

// Fixed size: a caption with the system menu and the minimize box only.
inline constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

WindowKind windowKindOf(Kind kind);

// A group box's frame, without caption, in `panel`'s client area: themed where a theme is active.
void paintGroupFrame(HWND panel, HDC dc);

}  // namespace korvanta::win
