// The main window TForm1 on Windows, built from the layout table (Layout.cpp), a view of the
// tool's rules (core/). Data flow: see Unit1.h.

#include "Unit1.h"

#include "ControlKinds.h"

#include "Layout.h"
#include "ToolTexts.h"
#include "UpdateLink.h"
#include "WindowCaptions.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

std::wstring SoftName;
std::wstring SoftTitle;

namespace korvanta::win {
namespace {

// What the system said when it refused, for the error that reports it.
std::string withSystemError(const char* what)
{
    return std::string(what) + " (system error " + std::to_string(GetLastError()) + ")";
}

// The request thread's word that the request has ended; its outcome waits in the form.
constexpr UINT kRequestEnded = WM_APP + 1;

std::wstring wide(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

std::u16string utf16(std::wstring_view text)
{
    return std::u16string(text.begin(), text.end());
}

// Line breaks as an edit control shows them: a lone LF or CR becomes CR LF.
std::wstring withCrLf(std::wstring_view text)
{
    std::wstring shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
            shown += L"\r\n";
            ++i;
        } else if (c == L'\r' || c == L'\n') {
            shown += L"\r\n";
        } else {
            shown += c;
        }
    }
    return shown;
}

template <typename Function>
Function systemFunction(const wchar_t* module, const char* name)
{
    // Newer than the oldest Windows the program runs on: looked up, with a fallback where absent.
    const HMODULE library = GetModuleHandleW(module);
    return library != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)))
                              : nullptr;
}

unsigned dpiOf(HWND window)
{
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = systemFunction<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    if (getDpiForWindow != nullptr) {
        if (const UINT dpi = getDpiForWindow(window); dpi != 0)
            return dpi;
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : static_cast<unsigned>(kLayoutDpi);
}

RECT frameFor(RECT client, DWORD style, DWORD exStyle, unsigned dpi)
{
    using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = systemFunction<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (adjustForDpi == nullptr || !adjustForDpi(&client, style, FALSE, exStyle, dpi))
        AdjustWindowRectEx(&client, style, FALSE, exStyle);
    return client;
}

int CALLBACK noteFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM found)
{
    // A face whose name starts with @ is the same face turned for vertical text.
    if (font->lfFaceName[0] == L'@')
        return 1;
    *reinterpret_cast<std::wstring*>(found) = font->lfFaceName;
    return 0;
}

// The first face of `charset` named `name` (any name when empty), or an empty text.
std::wstring installedFace(const wchar_t* name, BYTE charset)
{
    LOGFONTW wanted{};
    wanted.lfCharSet = charset;
    wcsncpy(wanted.lfFaceName, name, LF_FACESIZE - 1);
    std::wstring found;
    const HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, noteFace, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// The layout's face, or the system's Chinese UI face where it is missing (its captions are
// Chinese), or the system's message face.
std::wstring windowFace()
{
    for (const wchar_t* name : {kFontFace, kFontFaceEnglish}) {
        if (!installedFace(name, DEFAULT_CHARSET).empty())
            return name;
    }
    if (std::wstring chinese = installedFace(L"", GB2312_CHARSET); !chinese.empty())
        return chinese;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    return metrics.lfMessageFont.lfFaceName;
}

bool isPushButton(HWND window)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    const LONG_PTR type = GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
    return _wcsicmp(name, WC_BUTTONW) == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

bool isEdit(HWND window, bool multiLine)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    const bool isMultiLine = (GetWindowLongPtrW(window, GWL_STYLE) & ES_MULTILINE) != 0;
    return _wcsicmp(name, WC_EDITW) == 0 && isMultiLine == multiLine;
}

bool takesFocus(Kind kind)
{
    switch (kind) {
    case Kind::Button:
    case Kind::PageControl:
    case Kind::Edit:
    case Kind::SecretEdit:
    case Kind::ReadOnlyEdit:
    case Kind::Memo:
        return true;
    default:
        return false;
    }
}

void registerClasses(HINSTANCE instance, WNDPROC formProc, WNDPROC panelProc)
{
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpszClassName = kWindowClass;
    form.lpfnWndProc = formProc;
    form.hInstance = instance;
    form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    form.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    WNDCLASSEXW panel = form;
    panel.lpszClassName = kPanelClass;
    panel.lpfnWndProc = panelProc;
    panel.hIcon = panel.hIconSm = nullptr;
    RegisterClassExW(&form);
    RegisterClassExW(&panel);
}

}  // namespace

TForm1::TForm1(HINSTANCE instance, TokenSession::RequestMaker makeRequest)
    : instance_(instance), session_(std::move(makeRequest))
{
    static const bool registered = (registerClasses(instance, &TForm1::windowProc, &TForm1::panelProc), true);
    (void)registered;
    CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                    kClientWidth, kClientHeight, nullptr, nullptr, instance, this);
    if (window_ == nullptr)
        throw std::runtime_error(withSystemError("the window could not be made"));
    dpi_ = dpiOf(window_);
    createControls();
    FormCreate();
    applyFont();
    placeControls();
}

TForm1::~TForm1()
{
    stopRequest();
    if (IsWindow(window_))
        DestroyWindow(window_);
    if (font_ != nullptr)
        DeleteObject(font_);
}

void TForm1::createControls()
{
    for (const ControlSpec& spec : layout()) {
        const WindowKind kind = windowKindOf(spec.kind);
        const HWND parent = spec.parent == 0 ? window_ : controls_.at(static_cast<ControlId>(spec.parent));
        const DWORD shown = spec.visible ? WS_VISIBLE : 0;
        const HWND created = CreateWindowExW(kind.exStyle, kind.className, spec.text != nullptr ? spec.text : L"",
                                             WS_CHILD | shown | kind.style, 0, 0, 0, 0, parent,
                                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)), instance_, nullptr);
        if (created == nullptr)
            throw std::runtime_error(withSystemError("a control could not be made"));
        controls_[spec.id] = created;
        if (spec.kind == Kind::Page || spec.kind == Kind::GroupBox)
            SetWindowLongPtrW(created, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TForm1::panelProc));
        if (spec.kind == Kind::Page) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<wchar_t*>(spec.text != nullptr ? spec.text : L"");
            const HWND tabs = controls_.at(kPageControl1);
            SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)),
                         reinterpret_cast<LPARAM>(&item));
        }
    }
    // The status bar shows one empty text, never panels.
    SendMessageW(control(kStatusBar1), SB_SIMPLE, TRUE, 0);
    // The token copied carries the marks that keep it out of clipboard history, whichever way
    // it is copied: the button, Ctrl+C or the field's menu.
    SetWindowSubclass(control(kEditToken), &TForm1::tokenFieldProc, 1, reinterpret_cast<DWORD_PTR>(this));
    SendMessageW(control(kMemo1), EM_SETLIMITTEXT, 0, 0);
}

void TForm1::FormCreate()
{
    SoftName = wide(texts::kSoftName);
    SoftTitle = wide(texts::kSoftTitle);
    const WindowCaptions captions = WindowCaptions::of(utf16(SoftTitle), utf16(textOf(kEditSoftVer)));
    SetWindowTextW(window_, wide(captions.caption).c_str());
    std::wstring mainPage = wide(captions.mainPage);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = mainPage.data();
    SendMessageW(control(kPageControl1), TCM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    SetWindowTextW(control(kTabSheet1), mainPage.c_str());  // a page is known by its caption
    setText(kLabel1, wide(captions.makerAddress));
}

void TForm1::applyFont()
{
    static const std::wstring face = windowFace();
    const HFONT font = CreateFontW(-scaled(kFontHeight, dpi_), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, face.c_str());
    for (const auto& [id, window] : controls_)
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (font_ != nullptr)
        DeleteObject(font_);
    font_ = font;
}

void TForm1::placeControls()
{
    // The window: the layout's client area at this DPI, centred on its screen the first time.
    const RECT client{0, 0, scaled(kClientWidth, dpi_), scaled(kClientHeight, dpi_)};
    const RECT frame = frameFor(client, kWindowStyle, WS_EX_CONTROLPARENT, dpi_);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT placed{};
    GetWindowRect(window_, &placed);
    if (!IsWindowVisible(window_)) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
        placed.left = (monitor.rcMonitor.left + monitor.rcMonitor.right - width) / 2;
        placed.top = (monitor.rcMonitor.top + monitor.rcMonitor.bottom - height) / 2;
    }
    SetWindowPos(window_, nullptr, placed.left, placed.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

    for (const ControlSpec& spec : layout()) {
        if (spec.kind == Kind::Page)
            continue;
        MoveWindow(control(spec.id), scaled(spec.x, dpi_), scaled(spec.y, dpi_), scaled(spec.width, dpi_),
                   scaled(spec.height, dpi_), TRUE);
    }
    // The pages fill the tab control's display area.
    const HWND tabs = control(kPageControl1);
    RECT display{};
    GetClientRect(tabs, &display);
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    for (ControlId page : {kTabSheet1, kTabSheet2})
        MoveWindow(control(page), display.left, display.top, display.right - display.left,
                   display.bottom - display.top, TRUE);
}

int TForm1::run()
{
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (handleKey(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

bool TForm1::handleKey(const MSG& message)
{
    if (message.message != WM_KEYDOWN || (message.hwnd != window_ && !IsChild(window_, message.hwnd)))
        return false;
    const bool withCtrlOrAlt = GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
    switch (message.wParam) {
    case VK_TAB:
        if (withCtrlOrAlt)
            return false;
        moveFocus(GetKeyState(VK_SHIFT) < 0);
        // Keyboard users see where the focus is from now on.
        SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
        return true;
    case VK_RETURN:
        // Enter clicks the focused button; in a single-line field it clicks nothing (there is no
        // default button), and the multi-line reply box takes it as a line break.
        if (isPushButton(message.hwnd)) {
            SendMessageW(message.hwnd, BM_CLICK, 0, 0);
            return true;
        }
        return isEdit(message.hwnd, false);
    case VK_ESCAPE:
        return true;  // no cancel button: Escape clicks nothing
    default:
        return false;
    }
}

std::vector<HWND> TForm1::tabOrder() const
{
    // A container comes before its children, each parent's children in the layout's order.
    std::vector<HWND> order;
    const auto visit = [&](auto&& self, int parent) -> void {
        for (const ControlSpec& spec : layout()) {
            if (spec.parent != parent)
                continue;
            if (takesFocus(spec.kind))
                order.push_back(control(spec.id));
            self(self, spec.id);
        }
    };
    visit(visit, 0);
    return order;
}

void TForm1::moveFocus(bool backwards)
{
    std::vector<HWND> order = tabOrder();
    std::erase_if(order, [](HWND window) { return !IsWindowVisible(window) || !IsWindowEnabled(window); });
    if (order.empty())
        return;
    const auto current = std::find(order.begin(), order.end(), GetFocus());
    HWND next = nullptr;
    if (current == order.end())
        next = backwards ? order.back() : order.front();
    else if (backwards)
        next = current == order.begin() ? order.back() : *(current - 1);
    else
        next = current + 1 == order.end() ? order.front() : *(current + 1);
    SetFocus(next);
    // A field reached by the keyboard has all of its text selected, ready to be replaced.
    if (isEdit(next, false))
        SendMessageW(next, EM_SETSEL, 0, -1);
}

void TForm1::showPage(int index)
{
    const HWND focus = GetFocus();
    ShowWindow(control(kTabSheet1), index == 0 ? SW_SHOW : SW_HIDE);
    ShowWindow(control(kTabSheet2), index == 1 ? SW_SHOW : SW_HIDE);
    // The focus never stays in a page that is no longer shown.
    if (focus != nullptr && !IsWindowVisible(focus))
        SetFocus(control(kPageControl1));
}

LRESULT CALLBACK TForm1::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        // The form is known from its window's first message on.
        auto* created = static_cast<TForm1*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        created->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    return form->handle(message, wParam, lParam);
}

LRESULT CALLBACK TForm1::panelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
        // The controls' notifications go to the form, whichever container holds them.
        return SendMessageW(GetAncestor(panel, GA_ROOT), message, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(panel, &paint);
        const int id = GetDlgCtrlID(panel);
        if (id == kGroupBox1 || id == kGroupBox2)
            paintGroupFrame(panel, dc);
        EndPaint(panel, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(panel, message, wParam, lParam);
    }
}

LRESULT CALLBACK TForm1::tokenFieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR form)
{
    const LRESULT result = DefSubclassProc(field, message, wParam, lParam);
    if (message == WM_COPY)
        reinterpret_cast<TForm1*>(form)->markClipboardCopy();
    return result;
}

LRESULT TForm1::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED)
            command(LOWORD(wParam));
        return 0;
    case WM_NOTIFY: {
        const auto* note = reinterpret_cast<const NMHDR*>(lParam);
        if (note->idFrom == kPageControl1 && note->code == TCN_SELCHANGE)
            showPage(static_cast<int>(SendMessageW(control(kPageControl1), TCM_GETCURSEL, 0, 0)));
        return 0;
    }
    case WM_ACTIVATE:
        // The focus leaves with the window and comes back where it was; the first time, to the
        // first control in tab order.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (const HWND focus = GetFocus(); focus != nullptr && IsChild(window_, focus))
                lastFocus_ = focus;
        } else {
            const bool usable = lastFocus_ != nullptr && IsWindowVisible(lastFocus_) && IsWindowEnabled(lastFocus_);
            SetFocus(usable ? lastFocus_ : control(kButton1));
        }
        return 0;
    case WM_SETCURSOR:
        if (session_.busy() && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
            return TRUE;
        }
        break;
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wParam);
        applyFont();
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
        placeControls();
        InvalidateRect(window_, nullptr, TRUE);
        return 0;
    }
    case kRequestEnded:
        requestEnded();
        return 0;
    case WM_DESTROY:
        // Closing never waits for the endpoint: the request is cut off and its outcome dropped.
        stopRequest();
        withdrawClipboardCopy();
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void TForm1::command(int id)
{
    switch (id) {
    case kButton1: Button1Click(); break;
    case kButton2: Button2Click(); break;
    case kButton3: Button3Click(); break;
    case kButton4: Button4Click(); break;
    case kButton5: Button5Click(); break;
    case kButton6: Button6Click(); break;
    case kButton7: Button7Click(); break;
    default: break;  // IDOK and IDCANCEL among them: no default or cancel button
    }
}

void TForm1::Button1Click()
{
    PostMessageW(window_, WM_CLOSE, 0, 0);
}

void TForm1::Button2Click()
{
    // Built from the version field as it is at the click; the shell opens it with the default browser.
    const std::wstring link = wide(updateLink(utf16(SoftName), utf16(textOf(kEditSoftVer))));
    ShellExecuteW(window_, nullptr, link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm1::Button3Click()
{
    // The field's own paste: the clipboard's first line at the caret, in place of the selection.
    SendMessageW(control(kEditApiKey), WM_PASTE, 0, 0);
}

void TForm1::Button4Click()
{
    SendMessageW(control(kEditSecretKey), WM_PASTE, 0, 0);
}

void TForm1::Button5Click()
{
    const HWND field = control(kEditToken);
    SendMessageW(field, EM_SETSEL, 0, -1);
    SendMessageW(field, WM_COPY, 0, 0);
}

void TForm1::Button6Click()
{
    startRequest(kButton6Extraction);
}

void TForm1::Button7Click()
{
    startRequest(kButton7Extraction);
}

void TForm1::startRequest(Extraction extraction)
{
    const std::wstring apiKey = textOf(kEditApiKey);
    const std::wstring secretKey = textOf(kEditSecretKey);
    TokenSession::Start start = session_.start(utf16(apiKey), utf16(secretKey), extraction);
    if (const auto* message = std::get_if<TokenSession::Message>(&start)) {
        messageBox(message->text);
        return;
    }
    auto* started = std::get_if<TokenSession::Started>(&start);
    if (started == nullptr)
        return;  // one is under way already
    running_ = started->request;
    failure_ = nullptr;
    setBusy(true);
    worker_ = std::thread([this, request = started->request, window = window_] {
        std::exception_ptr failure;
        try {
            request->Post();
        } catch (...) {
            failure = std::current_exception();
        }
        // Read by the UI thread only after it has joined this one.
        failure_ = failure;
        PostMessageW(window, kRequestEnded, 0, 0);
    });
}

void TForm1::requestEnded()
{
    if (!worker_.joinable())
        return;
    worker_.join();
    const std::shared_ptr<TokenRequest> request = std::exchange(running_, nullptr);
    session_.finish(*request, std::exchange(failure_, nullptr), [this](const TokenView& view) { showOutcome(view); });
    if (IsWindow(window_))
        setBusy(session_.busy());
}

void TForm1::showOutcome(const TokenView& view)
{
    switch (view.replyBox) {
    case TokenView::ReplyBox::Unchanged:
        break;
    case TokenView::ReplyBox::Cleared:
        setText(kMemo1, L"");
        break;
    case TokenView::ReplyBox::Reply:
        setText(kMemo1, withCrLf(wide(view.reply)));
        break;
    }
    if (view.noTokenLine) {
        const std::wstring shown = textOf(kMemo1);
        setText(kMemo1, shown + (shown.empty() ? L"" : L"\r\n") + wide(texts::kMsgNoToken));
    }
    if (view.token)
        setText(kEditToken, wide(*view.token));
    if (view.message)
        messageBox(*view.message);
}

void TForm1::setBusy(bool busy)
{
    const HWND focus = GetFocus();
    const HWND get = control(kButton6);
    const HWND getByPattern = control(kButton7);
    if (busy && (focus == get || focus == getByPattern)) {
        // A disabled button can't keep the focus: the window holds it, and gives it back after.
        busyFocus_ = focus;
        SetFocus(window_);
    }
    EnableWindow(get, !busy);
    EnableWindow(getByPattern, !busy);
    if (!busy && busyFocus_ != nullptr) {
        if (GetFocus() == window_)
            SetFocus(busyFocus_);
        busyFocus_ = nullptr;
    }
    // The cursor shows the work at once, not at the mouse's next move.
    POINT cursor{};
    GetCursorPos(&cursor);
    SetCursorPos(cursor.x, cursor.y);
}

void TForm1::stopRequest()
{
    session_.close();
    if (worker_.joinable())
        worker_.join();
    running_ = nullptr;
    failure_ = nullptr;
}

void TForm1::markClipboardCopy()
{
    const HWND field = control(kEditToken);
    if (GetClipboardOwner() != field || !OpenClipboard(field))
        return;
    // As password managers do: the token stays out of clipboard history, cloud clipboard and
    // clipboard monitors.
    const auto put = [](const wchar_t* format, DWORD value) {
        const HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, sizeof value);
        if (data == nullptr)
            return;
        *static_cast<DWORD*>(GlobalLock(data)) = value;
        GlobalUnlock(data);
        if (SetClipboardData(RegisterClipboardFormatW(format), data) == nullptr)
            GlobalFree(data);
    };
    put(L"ExcludeClipboardContentFromMonitorProcessing", 0);
    put(L"CanIncludeInClipboardHistory", 0);
    put(L"CanUploadToCloudClipboard", 0);
    CloseClipboard();
}

void TForm1::withdrawClipboardCopy()
{
    // The token copied leaves the clipboard with the window; anything copied since stays.
    if (GetClipboardOwner() == control(kEditToken) && OpenClipboard(window_)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

void TForm1::messageBox(const std::u16string& text)
{
    MessageBoxW(window_, wide(text).c_str(), wide(texts::kApplicationTitle).c_str(), MB_OK);
}

std::wstring TForm1::textOf(ControlId id) const
{
    const HWND window = control(id);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

void TForm1::setText(ControlId id, const std::wstring& text)
{
    SetWindowTextW(control(id), text.c_str());
}

}  // namespace korvanta::win
