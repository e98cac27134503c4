#include "WindowDriver.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <thread>

namespace korvanta::test {

bool waitUntil(const std::function<bool()>& condition, milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(milliseconds(15));
    }
}

std::wstring widen(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
    return text;
}

std::string narrow(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr,
                          nullptr);
    return utf8;
}

std::wstring windowsPath(const std::string& path)
{
    std::wstring converted = widen(path);
    if (!converted.empty() && converted.front() == L'/')
        converted = L"Z:" + converted;
    for (wchar_t& c : converted)
        if (c == L'/')
            c = L'\\';
    return converted;
}

std::string environment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

std::wstring windowText(HWND window)
{
    if (window == nullptr)
        return {};
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                          5000, &copied);
    text.resize(copied);
    return text;
}

std::wstring className(HWND window)
{
    wchar_t name[256] = {};
    const int length = ::GetClassNameW(window, name, 256);
    return std::wstring(name, static_cast<std::size_t>(length > 0 ? length : 0));
}

RECT rectInParent(HWND window)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    const HWND parent = (::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0 ? ::GetParent(window) : nullptr;
    if (parent != nullptr)
        ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

HWND focusOf(DWORD thread)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return ::GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

namespace {

// Memory in another process, for the messages whose pointers Windows does not carry across.
class RemoteBuffer {
public:
    RemoteBuffer(HWND window, std::size_t size) : size_(size)
    {
        DWORD processId = 0;
        ::GetWindowThreadProcessId(window, &processId);
        process_ = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
        if (process_ != nullptr)
            address_ = ::VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteBuffer()
    {
        if (address_ != nullptr)
            ::VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        if (process_ != nullptr)
            ::CloseHandle(process_);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    explicit operator bool() const { return address_ != nullptr; }
    char* address() const { return static_cast<char*>(address_); }
    bool write(const void* data, std::size_t size, std::size_t offset = 0) const
    {
        return offset + size <= size_ && ::WriteProcessMemory(process_, address() + offset, data, size, nullptr);
    }
    bool read(void* data, std::size_t size, std::size_t offset = 0) const
    {
        return offset + size <= size_ && ::ReadProcessMemory(process_, address() + offset, data, size, nullptr);
    }

private:
    std::size_t size_;
    HANDLE process_ = nullptr;
    void* address_ = nullptr;
};

}  // namespace

std::optional<RECT> tabItemRect(HWND tabControl, int index)
{
    RemoteBuffer buffer(tabControl, sizeof(RECT));
    RECT rect{};
    if (!buffer || !::SendMessageW(tabControl, TCM_GETITEMRECT, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(buffer.address())) ||
        !buffer.read(&rect, sizeof rect))
        return std::nullopt;
    return rect;
}

std::wstring tabItemText(HWND tabControl, int index)
{
    constexpr int kChars = 128;
    RemoteBuffer buffer(tabControl, sizeof(TCITEMW) + kChars * sizeof(wchar_t));
    if (!buffer)
        return {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = reinterpret_cast<wchar_t*>(buffer.address() + sizeof(TCITEMW));
    item.cchTextMax = kChars;
    wchar_t text[kChars] = {};
    if (!buffer.write(&item, sizeof item) || !buffer.write(text, sizeof text, sizeof(TCITEMW)) ||
        !::SendMessageW(tabControl, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.address())) ||
        !buffer.read(&item, sizeof item) || !buffer.read(text, sizeof text, sizeof(TCITEMW)))
        return {};
    text[kChars - 1] = L'\0';
    return text;
}

void postClickAt(HWND window, POINT point)
{
    const LPARAM at = MAKELPARAM(point.x, point.y);
    ::PostMessageW(window, WM_MOUSEMOVE, 0, at);
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(window, WM_LBUTTONUP, 0, at);
}

namespace {

BOOL CALLBACK collectButton(HWND child, LPARAM list)
{
    if (className(child) == L"Button" && ::IsWindowVisible(child))
        reinterpret_cast<std::vector<int>*>(list)->push_back(::GetDlgCtrlID(child));
    return TRUE;
}

// The clipboard opened for the caller, retried while the other process holds it.
class OpenedClipboard {
public:
    explicit OpenedClipboard(milliseconds timeout)
        : open_(waitUntil([] { return ::OpenClipboard(nullptr) != FALSE; }, timeout))
    {
    }
    ~OpenedClipboard()
    {
        if (open_)
            ::CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    explicit operator bool() const { return open_; }

private:
    bool open_;
};

}  // namespace

MessageBoxView readMessageBox(HWND box)
{
    MessageBoxView view;
    view.caption = windowText(box);
    view.text = windowText(::GetDlgItem(box, 0xFFFF));
    ::EnumChildWindows(box, collectButton, reinterpret_cast<LPARAM>(&view.buttonIds));
    return view;
}

bool pressOk(HWND box, milliseconds timeout)
{
    std::vector<int> buttons;
    ::EnumChildWindows(box, collectButton, reinterpret_cast<LPARAM>(&buttons));
    const int ok = buttons.size() == 1 ? buttons.front() : IDOK;
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(ok, BN_CLICKED), 0);
    return waitUntil([box] { return !::IsWindow(box); }, timeout);
}

bool setClipboardText(const std::wstring& text, milliseconds timeout)
{
    OpenedClipboard clipboard(timeout);
    if (!clipboard || !::EmptyClipboard())
        return false;
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr)
        return false;
    std::memcpy(::GlobalLock(memory), text.c_str(), bytes);
    ::GlobalUnlock(memory);
    if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        ::GlobalFree(memory);
        return false;
    }
    return true;
}

bool emptyClipboard(milliseconds timeout)
{
    OpenedClipboard clipboard(timeout);
    return clipboard && ::EmptyClipboard();
}

std::optional<std::wstring> clipboardText(milliseconds timeout)
{
    OpenedClipboard clipboard(timeout);
    if (!clipboard)
        return std::nullopt;
    HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr)
        return std::nullopt;
    const auto* text = static_cast<const wchar_t*>(::GlobalLock(data));
    std::optional<std::wstring> copy;
    if (text != nullptr)
        copy = std::wstring(text);
    ::GlobalUnlock(data);
    return copy;
}

std::optional<DWORD> clipboardDword(const wchar_t* formatName, milliseconds timeout)
{
    const UINT format = ::RegisterClipboardFormatW(formatName);
    OpenedClipboard clipboard(timeout);
    if (!clipboard || format == 0)
        return std::nullopt;
    HANDLE data = ::GetClipboardData(format);
    if (data == nullptr || ::GlobalSize(data) < sizeof(DWORD))
        return std::nullopt;
    DWORD value = 0;
    std::memcpy(&value, ::GlobalLock(data), sizeof value);
    ::GlobalUnlock(data);
    return value;
}

bool clipboardHasFormat(const wchar_t* formatName)
{
    const UINT format = ::RegisterClipboardFormatW(formatName);
    return format != 0 && ::IsClipboardFormatAvailable(format);
}

namespace {

struct MainWindowSearch {
    DWORD processId;
    const wchar_t* windowClass;
    HWND found;
};

BOOL CALLBACK findMainWindow(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<MainWindowSearch*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && ::IsWindowVisible(window) && className(window) == search->windowClass) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

struct ControlSearch {
    int id;
    HWND found;
};

BOOL CALLBACK findControl(HWND child, LPARAM param)
{
    auto* search = reinterpret_cast<ControlSearch*>(param);
    if (::GetDlgCtrlID(child) == search->id) {
        search->found = child;
        return FALSE;
    }
    return TRUE;
}

struct BoxSearch {
    HWND owner;
    std::vector<HWND> found;
};

BOOL CALLBACK findBoxes(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<BoxSearch*>(param);
    if (::GetWindow(window, GW_OWNER) == search->owner && ::IsWindowVisible(window) &&
        className(window) == L"#32770")
        search->found.push_back(window);
    return TRUE;
}

struct ProcessWindows {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK collectProcessWindows(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<ProcessWindows*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId)
        search->found.push_back(window);
    return TRUE;
}

bool showsAMessageBox(DWORD processId)
{
    ProcessWindows search{processId, {}};
    ::EnumWindows(collectProcessWindows, reinterpret_cast<LPARAM>(&search));
    return std::any_of(search.found.begin(), search.found.end(), [](HWND window) {
        return ::IsWindowVisible(window) && className(window) == L"#32770";
    });
}

// What became of a program whose main window did not come up: its exit code, or the top-level windows it
// shows instead (a message box says why, in its own text).
std::wstring whatBecameOf(HANDLE process, DWORD processId)
{
    DWORD exitCode = 0;
    if (::GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE) {
        wchar_t hex[16];
        swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(exitCode));
        return L"the program ended with exit code " + std::wstring(hex);
    }
    ProcessWindows search{processId, {}};
    ::EnumWindows(collectProcessWindows, reinterpret_cast<LPARAM>(&search));
    std::wstring account = L"the program is still running";
    for (HWND window : search.found) {
        const std::wstring kind = className(window);
        account += L"; a " + std::wstring(::IsWindowVisible(window) ? L"visible " : L"hidden ") + kind +
                   L" window \"" + windowText(window) + L"\"";
        if (kind == L"#32770")
            account += L" saying \"" + readMessageBox(window).text + L"\"";
    }
    return account;
}

// The driver's environment with `extra` (NAME=VALUE) set over it, as CreateProcessW takes it.
std::wstring environmentBlock(const std::vector<std::wstring>& extra)
{
    std::vector<std::wstring> entries;
    wchar_t* own = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = own; *entry != L'\0'; entry += std::wcslen(entry) + 1)
        entries.emplace_back(entry);
    ::FreeEnvironmentStringsW(own);
    for (const std::wstring& setting : extra) {
        const std::wstring name = setting.substr(0, setting.find(L'=') + 1);
        std::erase_if(entries, [&](const std::wstring& entry) { return _wcsnicmp(entry.c_str(), name.c_str(), name.size()) == 0; });
        entries.push_back(setting);
    }
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

}  // namespace

DrivenWindow::DrivenWindow(const std::wstring& program, const std::vector<std::wstring>& extraEnvironment,
                           const wchar_t* windowClass, milliseconds timeout)
{
    std::wstring folder = program.substr(0, program.find_last_of(L"\\/"));
    std::wstring commandLine = L"\"" + program + L"\"";
    std::wstring block = environmentBlock(extraEnvironment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                          block.data(), folder.c_str(), &startup, &info)) {
        error_ = L"CreateProcessW failed with " + std::to_wstring(::GetLastError()) + L" for " + program;
        return;
    }
    ::CloseHandle(info.hThread);
    process_ = info.hProcess;
    processId_ = info.dwProcessId;
    MainWindowSearch search{processId_, windowClass, nullptr};
    const bool found = waitUntil(
        [&] {
            ::EnumWindows(findMainWindow, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr || ::WaitForSingleObject(process_, 0) == WAIT_OBJECT_0 ||
                   showsAMessageBox(processId_);
        },
        timeout);
    if (!found || search.found == nullptr) {
        error_ = L"no visible main window of class " + std::wstring(windowClass) + L" came up: " +
                 whatBecameOf(process_, processId_);
        return;
    }
    // Shown is not yet answering: Wine may show the window before its thread first reads its queue, and a
    // thread that has not read it for 5 s counts as hung, so SMTO_ABORTIFHUNG would fail at once.
    DWORD_PTR ignored = 0;
    if (!::SendMessageTimeoutW(search.found, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(timeout.count()),
                               &ignored)) {
        error_ = L"the main window of class " + std::wstring(windowClass) + L" came up but does not answer";
        return;
    }
    main_ = search.found;
    thread_ = ::GetWindowThreadProcessId(main_, nullptr);
}

DrivenWindow::~DrivenWindow()
{
    if (process_ == nullptr)
        return;
    if (main_ == nullptr) {
        // It never came up (or said why in a box): nothing of it to close in order.
        ::TerminateProcess(process_, 1);
    } else if (::WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
        for (HWND box : messageBoxes())
            pressOk(box, milliseconds(2000));
        if (!closeAndWait(milliseconds(5000)))
            ::TerminateProcess(process_, 1);
    }
    ::CloseHandle(process_);
}

HWND DrivenWindow::control(int id) const
{
    ControlSearch search{id, nullptr};
    if (main_ != nullptr)
        ::EnumChildWindows(main_, findControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void DrivenWindow::setText(int id, const std::wstring& text) const
{
    ::SendMessageW(control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void DrivenWindow::click(int id) const
{
    ::PostMessageW(control(id), BM_CLICK, 0, 0);
}

int DrivenWindow::focusedId() const
{
    const HWND focused = focus();
    return focused != nullptr && ::IsChild(main_, focused) ? ::GetDlgCtrlID(focused) : 0;
}

bool DrivenWindow::postKey(WPARAM key) const
{
    const HWND focused = focus();
    if (focused == nullptr)
        return false;
    const UINT scan = ::MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
    const LPARAM down = 1 | static_cast<LPARAM>(scan) << 16;
    const LPARAM up = down | LPARAM{1} << 30 | LPARAM{1} << 31;
    return ::PostMessageW(focused, WM_KEYDOWN, key, down) && ::PostMessageW(focused, WM_KEYUP, key, up);
}

bool DrivenWindow::sendShiftKey(WORD key) const
{
    ::SetForegroundWindow(main_);
    INPUT inputs[4] = {};
    const WORD keys[4] = {VK_SHIFT, key, key, VK_SHIFT};
    for (int i = 0; i < 4; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = keys[i];
        inputs[i].ki.wScan = static_cast<WORD>(::MapVirtualKeyW(keys[i], MAPVK_VK_TO_VSC));
        inputs[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    return ::SendInput(4, inputs, sizeof(INPUT)) == 4;
}

std::vector<HWND> DrivenWindow::messageBoxes() const
{
    BoxSearch search{main_, {}};
    ::EnumWindows(findBoxes, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND DrivenWindow::waitForMessageBox(milliseconds timeout) const
{
    HWND box = nullptr;
    waitUntil(
        [&] {
            const std::vector<HWND> boxes = messageBoxes();
            box = boxes.empty() ? nullptr : boxes.front();
            return box != nullptr;
        },
        timeout);
    return box;
}

bool DrivenWindow::closeAndWait(milliseconds timeout)
{
    ::PostMessageW(main_, WM_CLOSE, 0, 0);
    return ::WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

}  // namespace korvanta::test
