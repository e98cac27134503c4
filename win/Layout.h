#pragma once
// The window's layout as data: every control's kind, parent, place, size, text and whether it is
// shown, at 96 pixels per inch. The window is built from this table in its order, which is also
// the tab order within each parent (labels stand just before the field they name, so that a
// screen reader gives each field its label's text as its name).

#include "ControlIds.h"

#include <span>

namespace korvanta::win {

enum class Kind {
    StatusBar,
    Button,
    PageControl,  // the tab control, its tabs drawn as buttons
    Page,         // a page of the tab control: placed in its display area
    GroupBox,     // a frame without caption around its controls
    Label,
    Edit,
    SecretEdit,    // the characters are never shown
    ReadOnlyEdit,
    Memo,          // multi-line, wraps, vertical scroll bar only
};

struct ControlSpec {
    ControlId id;
    int parent;  // a ControlId, or 0 for the window itself
    Kind kind;
    int x, y, width, height;  // in the parent's client area; a page's come from the tab control
    const wchar_t* text;      // nullptr: set when the window is made
    bool visible;
};

// Every control, parents before their children, in tab order within each parent.
std::span<const ControlSpec> layout();
const ControlSpec& specOf(ControlId id);

inline constexpr int kClientWidth = 409;
inline constexpr int kClientHeight = 401;
inline constexpr int kLayoutDpi = 96;
// Every control's face and its character height in pixels at 96 DPI.
inline constexpr wchar_t kFontFace[] = L"微软雅黑";
inline constexpr wchar_t kFontFaceEnglish[] = L"Microsoft YaHei";
inline constexpr int kFontHeight = 13;

// `pixels` at 96 DPI, at `dpi`.
int scaled(int pixels, unsigned dpi);

}  // namespace korvanta::win
