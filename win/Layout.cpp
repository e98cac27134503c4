/*
 * Holds the window's controls as one constant table, given out whole or by id, and scales its 96
 * DPI numbers to another DPI. The form walks the table to create the controls and again at each
 * placement, where the coordinates go through the scaling.
 */
#include "Layout.h"

#include "KorvantaIdentity.h"

#include <array>
#include <stdexcept>

namespace korvanta::win {
namespace {

// Row order matters: creating a control looks up its parent's window, so a parent listed later
// would throw. The first page row becomes tab 0, which the form captions and pairs with
// kTabSheet1. Pages keep zero sizes because placement takes theirs from the tab control. The
// hidden kEditSoftVer is still read for the captions and the update link.
constexpr std::array kControls{
    // The window.
    ControlSpec{kStatusBar1, 0, Kind::StatusBar, 0, 382, 409, 19, L"", true},
    ControlSpec{kButton1, 0, Kind::Button, 311, 351, 75, 25, L"退出", true},
    ControlSpec{kButton2, 0, Kind::Button, 221, 351, 75, 25, L"软件更新", true},
    ControlSpec{kPageControl1, 0, Kind::PageControl, 0, 0, 409, 345, nullptr, true},
    ControlSpec{kEditSoftVer, 0, Kind::Edit, 51, 351, 121, 27, L"" KORVANTA_SHOWN_VERSION, false},
    // The pages: the main page's caption is the title, set when the window is made.
    ControlSpec{kTabSheet1, kPageControl1, Kind::Page, 0, 0, 0, 0, nullptr, true},
    ControlSpec{kTabSheet2, kPageControl1, Kind::Page, 0, 0, 0, 0, L"关于", false},
    // The main page.
    ControlSpec{kGroupBox2, kTabSheet1, Kind::GroupBox, 0, 0, 401, 182, L"", true},
    ControlSpec{kGroupBox1, kTabSheet1, Kind::GroupBox, 0, 182, 401, 126, L"", true},
    ControlSpec{kLabel3, kGroupBox2, Kind::Label, 47, 29, 46, 19, L"Api Key", true},
    ControlSpec{kEditApiKey, kGroupBox2, Kind::Edit, 99, 26, 207, 27, L"", true},
    ControlSpec{kButton5, kGroupBox2, Kind::Button, 231, 124, 75, 25, L"复制Token", true},
    ControlSpec{kButton6, kGroupBox2, Kind::Button, 99, 124, 110, 25, L"获取Token", true},
    ControlSpec{kLabel4, kGroupBox2, Kind::Label, 32, 61, 61, 19, L"SecretKey", true},
    ControlSpec{kEditSecretKey, kGroupBox2, Kind::SecretEdit, 99, 58, 207, 27, L"", true},
    ControlSpec{kLabel2, kGroupBox2, Kind::Label, 56, 94, 37, 19, L"Token", true},
    ControlSpec{kEditToken, kGroupBox2, Kind::ReadOnlyEdit, 99, 91, 207, 27, L"", true},
    ControlSpec{kButton3, kGroupBox2, Kind::Button, 312, 27, 49, 25, L"粘贴", true},
    ControlSpec{kButton4, kGroupBox2, Kind::Button, 312, 60, 49, 25, L"粘贴", true},
    ControlSpec{kButton7, kGroupBox2, Kind::Button, 99, 151, 110, 25, L"获取Token", false},
    ControlSpec{kMemo1, kGroupBox1, Kind::Memo, 2, 21, 397, 103, L"", true},
    // The About page: the maker's address, set when the window is made.
    ControlSpec{kLabel1, kTabSheet2, Kind::Label, 123, 120, 142, 19, nullptr, true},
};

}  // namespace

std::span<const ControlSpec> layout()
{
    return kControls;
}

// The reference is to the table's own row, so it stays valid; an id without a row throws.
const ControlSpec& specOf(ControlId id)
{
    for (const ControlSpec& spec : kControls)
        if (spec.id == id)
            return spec;
    throw std::logic_error("no such control in the layout");
}

int scaled(int pixels, unsigned dpi)
{
    // Rounded to the nearest pixel, halves away from zero, as Windows scales dialog units.
    const long long product = static_cast<long long>(pixels) * dpi;
    // Division truncates toward zero, so half the divisor is added with the product's sign: 13 at
    // 144 DPI gives (1872 + 48) / 96 = 20, and -13 gives -20.
    return static_cast<int>((product + (product >= 0 ? kLayoutDpi / 2 : -kLayoutDpi / 2)) / kLayoutDpi);
}

}  // namespace korvanta::win
