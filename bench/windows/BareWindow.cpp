// The floor for the start-up benchmark: the native window's controls (the same classes, styles,
// places, texts and face, from the same layout table) and nothing else: no core, no token library,
// no commands, no icon. It closes on WM_CLOSE, as the real window does.

#include "ControlKinds.h"
#include "KorvantaIdentity.h"
#include "Layout.h"

#include <windows.h>

#include <commctrl.h>

#include <map>

namespace {

using korvanta::win::ControlId;
using korvanta::win::Kind;
using korvanta::win::scaled;

// The texts the real window sets when it is made: title + version, the title on the first page.
constexpr wchar_t kCaption[] = L"" KORVANTA_SOFT_TITLE KORVANTA_SHOWN_VERSION;
constexpr wchar_t kMainPage[] = L"" KORVANTA_SOFT_TITLE;
constexpr wchar_t kMakerAddress[] = L"http://" KORVANTA_MAKER_HOST L"/";

LRESULT CALLBACK formProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The group boxes' captionless frame, as the real window paints it.
LRESULT CALLBACK panelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT)
        return DefWindowProcW(panel, message, wParam, lParam);
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(panel, &paint);
    const int id = GetDlgCtrlID(panel);
    if (id == korvanta::win::kGroupBox1 || id == korvanta::win::kGroupBox2)
        korvanta::win::paintGroupFrame(panel, dc);
    EndPaint(panel, &paint);
    return 0;
}

unsigned dpiOf(HWND window)
{
    const HDC screen = GetDC(window);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(window, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : 96u;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpszClassName = korvanta::win::kWindowClass;
    form.lpfnWndProc = formProc;
    form.hInstance = instance;
    form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    WNDCLASSEXW panel = form;
    panel.lpszClassName = korvanta::win::kPanelClass;
    panel.lpfnWndProc = panelProc;
    RegisterClassExW(&form);
    RegisterClassExW(&panel);

    const HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, korvanta::win::kWindowClass, kCaption,
                                        korvanta::win::kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;
    const unsigned dpi = dpiOf(window);
    // The layout's face by name; the font mapper picks a Chinese face where it is missing.
    const HFONT font = CreateFontW(-scaled(korvanta::win::kFontHeight, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, korvanta::win::kFontFace);

    std::map<int, HWND> made;
    made[0] = window;
    for (const korvanta::win::ControlSpec& spec : korvanta::win::layout()) {
        const korvanta::win::WindowKind kinds = korvanta::win::windowKindOf(spec.kind);
        const wchar_t* text = spec.text != nullptr ? spec.text
                              : spec.id == korvanta::win::kLabel1 ? kMakerAddress
                                                                   : kMainPage;
        const HWND control = CreateWindowExW(kinds.exStyle, kinds.className, text,
                                             WS_CHILD | (spec.visible ? WS_VISIBLE : 0) | kinds.style,
                                             scaled(spec.x, dpi), scaled(spec.y, dpi), scaled(spec.width, dpi),
                                             scaled(spec.height, dpi), made.at(spec.parent),
                                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)), instance, nullptr);
        made[spec.id] = control;
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (spec.kind == Kind::Page) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<wchar_t*>(text);
            const HWND tabs = made.at(korvanta::win::kPageControl1);
            SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)),
                         reinterpret_cast<LPARAM>(&item));
        }
    }
    SendMessageW(made.at(korvanta::win::kStatusBar1), SB_SIMPLE, TRUE, 0);

    // The pages fill the tab control's display area; the window is centred on the screen.
    const HWND tabs = made.at(korvanta::win::kPageControl1);
    RECT display{};
    GetClientRect(tabs, &display);
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    for (ControlId page : {korvanta::win::kTabSheet1, korvanta::win::kTabSheet2})
        MoveWindow(made.at(page), display.left, display.top, display.right - display.left,
                   display.bottom - display.top, FALSE);
    RECT frame{0, 0, scaled(korvanta::win::kClientWidth, dpi), scaled(korvanta::win::kClientHeight, dpi)};
    AdjustWindowRectEx(&frame, korvanta::win::kWindowStyle, FALSE, WS_EX_CONTROLPARENT);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetFocus(made.at(korvanta::win::kButton1));
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    DeleteObject(font);
    return static_cast<int>(message.wParam);
}
