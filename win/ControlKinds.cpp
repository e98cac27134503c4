/*
 * Maps each layout kind to a system window class with its styles, and draws a group box's frame.
 * The form reads the mapping while creating its controls, adding WS_CHILD and visibility itself;
 * the frame is drawn later, from the panels' WM_PAINT.
 */
#include "ControlKinds.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <stdexcept>

namespace korvanta::win {

WindowKind windowKindOf(Kind kind)
{
    constexpr DWORD kEdit = WS_TABSTOP | ES_AUTOHSCROLL;
    switch (kind) {
    case Kind::StatusBar:
        // Placed by the layout, not at the window's foot by itself; no panels, no size grip.
        return {STATUSCLASSNAMEW, CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, 0};
    case Kind::Button:
        return {WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0};
    case Kind::PageControl:
        return {WC_TABCONTROLW, WS_TABSTOP | WS_CLIPCHILDREN | TCS_BUTTONS, 0};
    case Kind::Page:
    // Both share one class: the panel's paint handler tells them apart by control id, and
    // WS_CLIPCHILDREN keeps the frame off the controls inside.
    case Kind::GroupBox:
        return {kPanelClass, WS_CLIPCHILDREN, 0};
    // Without SS_NOPREFIX an ampersand in the text would vanish and underline the next character.
    case Kind::Label:
        return {WC_STATICW, SS_LEFT | SS_NOPREFIX, 0};
    case Kind::Edit:
        return {WC_EDITW, kEdit, WS_EX_CLIENTEDGE};
    case Kind::SecretEdit:
        return {WC_EDITW, kEdit | ES_PASSWORD, WS_EX_CLIENTEDGE};
    case Kind::ReadOnlyEdit:
        return {WC_EDITW, kEdit | ES_READONLY, WS_EX_CLIENTEDGE};
    case Kind::Memo:
        return {WC_EDITW, WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                WS_EX_CLIENTEDGE};
    }
    throw std::logic_error("a control of no known kind");
}

void paintGroupFrame(HWND panel, HDC dc)
{
    // At 96 DPI the top edge moves down 13 / 2 = 6 pixels.
    RECT frame{};
    GetClientRect(panel, &frame);
    // The frame's top line runs through the middle of where a caption would stand.
    frame.top += scaled(kFontHeight, static_cast<unsigned>(GetDeviceCaps(dc, LOGPIXELSY))) / 2;
    if (const HTHEME theme = OpenThemeData(panel, L"BUTTON")) {
        DrawThemeBackground(theme, dc, BP_GROUPBOX, GBS_NORMAL, &frame, nullptr);
        CloseThemeData(theme);
    } else {
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    }
}

}  // namespace korvanta::win
