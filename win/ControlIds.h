#pragma once
// The window's control ids: how the window routes its commands, and how a program that drives
// the window from outside (the tests' driver, an automation tool) finds each control. None is
// IDOK (1) or IDCANCEL (2): Enter and Escape in the window must click nothing.

namespace korvanta::win {

enum ControlId : int {
    kStatusBar1 = 1001,
    kButton1 = 1002,        // 退出
    kButton2 = 1003,        // 软件更新
    kPageControl1 = 1004,
    kTabSheet1 = 1005,
    kTabSheet2 = 1006,
    kGroupBox2 = 1007,
    kGroupBox1 = 1008,
    kLabel1 = 1009,         // the maker's address, About page
    kLabel2 = 1010,         // Token
    kLabel3 = 1011,         // Api Key
    kLabel4 = 1012,         // SecretKey
    kEditApiKey = 1013,
    kEditSecretKey = 1014,
    kEditToken = 1015,
    kEditSoftVer = 1016,    // hidden: the version text
    kMemo1 = 1017,
    kButton3 = 1018,        // 粘贴 beside the API key
    kButton4 = 1019,        // 粘贴 beside the secret key
    kButton5 = 1020,        // 复制Token
    kButton6 = 1021,        // 获取Token
    kButton7 = 1022,        // 获取Token, hidden: the pattern-based command
};

// The main window's class name.
inline constexpr wchar_t kWindowClass[] = L"TForm1";
// The class of the pages and of the two group boxes: containers that paint their own frame.
inline constexpr wchar_t kPanelClass[] = L"KorvantaPanel";

}  // namespace korvanta::win
