// Start-up of Korvanta.exe against the bare window with the same controls (BareWindow.exe), side by
// side in one run, under the same Wine (or Windows):
//   StartupLauncher.exe RUNS PROGRAM FLOOR [WARMUPS]
// Each run starts a program with CreateProcess and takes the time until its window is first painted:
// WaitForInputIdle returns once the process waits for input with nothing pending, which both programs
// first do in their message loop, after ShowWindow and UpdateWindow have painted the window (Wine
// also hands the painted window surface to the X server while a thread waits for messages). The
// run counts only if a visible top-level window of that process exists then; should the process
// go idle before (a hidden helper window's loop), the window is polled for. Then WM_CLOSE, and the
// process must end. The two programs alternate, and which goes first alternates per pair.
// Prints every run, the medians and the ratio PROGRAM/FLOOR.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Found {
    DWORD process;
    HWND window;
};

BOOL CALLBACK noteWindow(HWND window, LPARAM lParam)
{
    auto* found = reinterpret_cast<Found*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == found->process && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

HWND shownWindowOf(DWORD process)
{
    Found found{process, nullptr};
    EnumWindows(noteWindow, reinterpret_cast<LPARAM>(&found));
    return found.window;
}

double now()
{
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / frequency;
}

struct Run {
    double idleMs;     // CreateProcess until WaitForInputIdle returned
    double paintedMs;  // ... until the window was there and painted (the figure)
};

// One start; false when the program showed no window or did not end on WM_CLOSE.
bool measure(const std::wstring& program, Run& run)
{
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const double start = now();
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fwprintf(stderr, L"cannot start %ls: error %lu\n", program.c_str(), GetLastError());
        return false;
    }
    bool ok = true;
    const DWORD idle = WaitForInputIdle(process.hProcess, 30000);
    run.idleMs = now() - start;
    HWND window = nullptr;
    if (idle == 0)
        window = shownWindowOf(process.dwProcessId);
    // Not shown yet though idle: poll (1 ms) until it is, for at most 30 s.
    while (window == nullptr && ok) {
        if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0 || now() - start > 30000.0) {
            std::fwprintf(stderr, L"%ls showed no window\n", program.c_str());
            ok = false;
            break;
        }
        window = shownWindowOf(process.dwProcessId);
    }
    // A message sent to the window returns once its thread is back in its message loop, which is
    // after a paint under way has ended.
    DWORD_PTR ignored = 0;
    if (ok && !SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &ignored))
        ok = false;
    run.paintedMs = now() - start;
    if (window != nullptr)
        PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
        std::fwprintf(stderr, L"%ls did not end on WM_CLOSE\n", program.c_str());
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 10000);
        ok = false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ok;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        std::fwprintf(stderr, L"usage: StartupLauncher.exe RUNS PROGRAM FLOOR [WARMUPS]\n");
        return 2;
    }
    const int runs = std::max(1, _wtoi(argv[1]));
    const std::wstring programs[2] = {argv[2], argv[3]};
    const wchar_t* const labels[2] = {L"ours", L"floor"};
    const int warmups = argc > 4 ? _wtoi(argv[4]) : 1;

    for (int i = 0; i < warmups; ++i) {
        for (const std::wstring& program : programs) {
            Run ignored{};
            if (!measure(program, ignored))
                return 1;
        }
    }
    std::vector<double> painted[2], idle[2];
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 2; ++k) {
            const int which = (i % 2 == 0) ? k : 1 - k;
            Run run{};
            if (!measure(programs[which], run))
                return 1;
            painted[which].push_back(run.paintedMs);
            idle[which].push_back(run.idleMs);
            std::wprintf(L"%-5ls run %2d  input idle %7.1f ms  painted %7.1f ms\n", labels[which], i + 1, run.idleMs,
                         run.paintedMs);
            std::fflush(stdout);
        }
    }
    const double ours = median(painted[0]);
    const double floor = median(painted[1]);
    std::wprintf(L"\nmedians of %d runs      first painted   (input idle)\n", runs);
    std::wprintf(L"  Korvanta.exe          %8.1f ms    (%.1f ms)\n", ours, median(idle[0]));
    std::wprintf(L"  bare window (floor)   %8.1f ms    (%.1f ms)\n", floor, median(idle[1]));
    std::wprintf(L"  ours/floor            %8.2f       (goal <= 1.20)\n", ours / floor);
    return 0;
}
