// Times a program's start-up under X: from just before exec until its top-level
// window is mapped and until its first frame reaches the X server, and its peak
// memory. Used by startup.sh.
//
//   window_painted [--settle-ms N] [--timeout-ms N] program [args...]
//   prints: mapped_ms=<ms> painted_ms=<ms> maxrss_kib=<KiB>
//
// The root window's SubstructureNotify shows each new top-level window as it is
// created; an XDamage watch goes on it at once, so no drawing can slip past. The
// first damage on the first window mapped is "painted". The program then runs for
// --settle-ms more (what it does right after showing the window counts towards its
// peak), is ended with SIGTERM, and wait4 gives its peak resident set.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Windows come and go while we watch them (Qt's hidden helper windows): a watch
// on one already gone fails harmlessly.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

[[noreturn]] void fail(const char* message, pid_t child)
{
    std::fprintf(stderr, "window_painted: %s\n", message);
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    std::exit(1);
}

}  // namespace

int main(int argc, char* argv[])
{
    int settleMs = 300;
    int timeoutMs = 20000;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; first += 2) {
        if (first + 1 >= argc)
            fail("option without a value", 0);
        if (std::strcmp(argv[first], "--settle-ms") == 0)
            settleMs = std::atoi(argv[first + 1]);
        else if (std::strcmp(argv[first], "--timeout-ms") == 0)
            timeoutMs = std::atoi(argv[first + 1]);
        else
            fail("unknown option", 0);
    }
    if (first >= argc)
        fail("usage: window_painted [--settle-ms N] [--timeout-ms N] program [args...]", 0);

    Display* display = XOpenDisplay(nullptr);
    if (!display)
        fail("cannot open the display (DISPLAY)", 0);
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError))
        fail("the X server has no DAMAGE extension", 0);
    XSetErrorHandler(ignoreXErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0)
        fail("fork failed", 0);
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[first], argv + first);
        std::perror("exec");
        _exit(127);
    }

    std::map<Window, Damage> watched;
    Window mainWindow = 0;
    double mappedMs = -1;
    double paintedMs = -1;
    while (paintedMs < 0) {
        if (XPending(display) == 0) {
            const double left = timeoutMs - millisecondsSince(start);
            if (left <= 0)
                fail("no painted window within the time limit", child);
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, static_cast<int>(left) + 1);
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child)
                fail("the program ended before its window was painted", 0);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            const Window window = event.xcreatewindow.window;
            watched[window] = XDamageCreate(display, window, XDamageReportNonEmpty);
        } else if (event.type == MapNotify && mainWindow == 0 && !event.xmap.override_redirect &&
                   watched.count(event.xmap.window) != 0) {
            mainWindow = event.xmap.window;
            mappedMs = millisecondsSince(start);
        } else if (event.type == damageEvent + XDamageNotify) {
            const auto* damage = reinterpret_cast<const XDamageNotifyEvent*>(&event);
            if (mainWindow != 0 && damage->drawable == mainWindow)
                paintedMs = millisecondsSince(start);
            else
                XDamageSubtract(display, damage->damage, None, None);
        }
    }

    usleep(static_cast<useconds_t>(settleMs) * 1000);
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        fail("wait4 failed", 0);
    std::printf("mapped_ms=%.2f painted_ms=%.2f maxrss_kib=%ld\n", mappedMs, paintedMs, usage.ru_maxrss);
    XCloseDisplay(display);
    return 0;
}
