#pragma once
// The main window TForm1 on Windows: the system's own controls, laid out from the table in
// Layout.cpp, a view of the tool's rules (core/). Its handlers wire the fields to the clipboard,
// the shell and the token commands; a request runs on a thread of its own and its outcome comes
// back to the UI thread as a message.

#include "ControlIds.h"
#include "TokenSession.h"

#include <windows.h>

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern std::wstring SoftName;
extern std::wstring SoftTitle;

namespace korvanta::win {

class TForm1 {
public:
    // `makeRequest`: the product's endpoint (requestsTo(defaultTokenUrl())) or a test's.
    TForm1(HINSTANCE instance, TokenSession::RequestMaker makeRequest);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Shows the window and runs the message loop until it closes; the program's exit code.
    int run();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK panelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK tokenFieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR subclass, DWORD_PTR form);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    void placeControls();
    void applyFont();
    void FormCreate();
    bool handleKey(const MSG& message);
    void moveFocus(bool backwards);
    std::vector<HWND> tabOrder() const;
    void showPage(int index);

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void command(int id);

    void startRequest(Extraction extraction);
    void requestEnded();
    void showOutcome(const TokenView& view);
    void setBusy(bool busy);
    void stopRequest();
    void markClipboardCopy();
    void withdrawClipboardCopy();
    void messageBox(const std::u16string& text);

    HWND control(ControlId id) const { return controls_.at(id); }
    std::wstring textOf(ControlId id) const;
    void setText(ControlId id, const std::wstring& text);

    HINSTANCE instance_;
    HWND window_ = nullptr;
    std::map<ControlId, HWND> controls_;
    HFONT font_ = nullptr;
    unsigned dpi_ = 96;
    HWND lastFocus_ = nullptr;  // where the focus goes back to when the window is activated again
    TokenSession session_;
    std::thread worker_;        // runs the request under way, if any
    std::shared_ptr<TokenRequest> running_;
    std::exception_ptr failure_;  // what its Post() threw: written by the worker, read after joining it
    HWND busyFocus_ = nullptr;  // the token button that had the focus when it was disabled
    bool ownsClipboardCopy_ = false;
};

}  // namespace korvanta::win
