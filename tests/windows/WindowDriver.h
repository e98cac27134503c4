#pragma once
// Drives a window of another process from outside, with Win32 calls only: starts the program,
// finds its main window and its controls by id, reads and sets their texts, clicks, sends keys,
// finds the message boxes the window owns and presses their OK, and reads and sets the
// clipboard. Clicks are posted, never sent: a click that opens a modal box must not block the
// driver. Every wait is bounded by a timeout the caller passes.

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvanta::test {

using std::chrono::milliseconds;

// Polls `condition` until it holds or `timeout` has passed; true when it held.
bool waitUntil(const std::function<bool()>& condition, milliseconds timeout);

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& text);
// A path as the driver got it (a host path "/x/y" under Wine's Z: drive, or a Windows path) as a Windows path.
std::wstring windowsPath(const std::string& path);
std::string environment(const char* name, const char* fallback = "");

// A window's text and class, through WM_GETTEXT (which crosses processes).
std::wstring windowText(HWND window);
std::wstring className(HWND window);
// `window`'s rectangle in its parent's client area (its owner's screen for a top-level window).
RECT rectInParent(HWND window);
// The window that has the keyboard focus in `thread`'s input, or nullptr.
HWND focusOf(DWORD thread);

// A tab control's item: its rectangle in the control's client area and its caption, read through
// memory in the control's process (the common controls' pointers do not cross processes).
std::optional<RECT> tabItemRect(HWND tabControl, int index);
std::wstring tabItemText(HWND tabControl, int index);
// Clicks the point of `window`'s client area with posted mouse messages.
void postClickAt(HWND window, POINT point);

struct MessageBoxView {
    std::wstring caption;
    std::wstring text;             // the static with id 0xFFFF
    std::vector<int> buttonIds;    // its visible buttons
};
MessageBoxView readMessageBox(HWND box);
// Presses the box's OK (its only button) and waits until the box is gone.
bool pressOk(HWND box, milliseconds timeout);

// The clipboard, opened with retries: the driven window opens it too.
bool setClipboardText(const std::wstring& text, milliseconds timeout);
bool emptyClipboard(milliseconds timeout);
std::optional<std::wstring> clipboardText(milliseconds timeout);
// A registered format's data as a DWORD; nullopt when the clipboard lacks the format.
std::optional<DWORD> clipboardDword(const wchar_t* formatName, milliseconds timeout);
bool clipboardHasFormat(const wchar_t* formatName);

// One running instance of a program with a main window.
class DrivenWindow {
public:
    // Starts `program` in its own folder with the driver's environment plus `extraEnvironment`
    // (NAME=VALUE) and waits up to `timeout` for its visible main window of `windowClass`.
    DrivenWindow(const std::wstring& program, const std::vector<std::wstring>& extraEnvironment,
                 const wchar_t* windowClass, milliseconds timeout);
    ~DrivenWindow();
    DrivenWindow(const DrivenWindow&) = delete;
    DrivenWindow& operator=(const DrivenWindow&) = delete;

    bool started() const { return main_ != nullptr; }
    const std::wstring& startError() const { return error_; }
    HWND main() const { return main_; }
    HANDLE process() const { return process_; }
    DWORD thread() const { return thread_; }

    // The control whose GetDlgCtrlID is `id`, among all of the main window's descendants.
    HWND control(int id) const;
    std::wstring text(int id) const { return windowText(control(id)); }
    void setText(int id, const std::wstring& text) const;
    void click(int id) const;
    HWND focus() const { return focusOf(thread_); }
    // The control id of the focused window; 0 when none of ours has the focus.
    int focusedId() const;
    // Posts a key press (down and up) to the focused window, as the message loop receives keys.
    bool postKey(WPARAM key) const;
    // A key with Shift held, through the system's input: a posted message carries no Shift state.
    bool sendShiftKey(WORD key) const;

    // The visible dialog-class windows the main window owns: its message boxes.
    std::vector<HWND> messageBoxes() const;
    HWND waitForMessageBox(milliseconds timeout) const;

    // Posts WM_CLOSE; true when the process has ended within `timeout`.
    bool closeAndWait(milliseconds timeout);

private:
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
    DWORD thread_ = 0;
    HWND main_ = nullptr;
    std::wstring error_;
};

}  // namespace korvanta::test
