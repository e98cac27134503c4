// The started program keeps its memory to itself: another process of the same user can
// neither attach to it with ptrace nor read /proc/PID/mem (the kernel gives a
// non-dumpable process's /proc files to root), and it writes no core file (its core
// limit is 0, soft and hard). Seen from outside, as an attacker on the same desktop
// would try it: the program runs as an unprivileged user (nobody, when the test runs as
// root, since root may trace anything), and a process of that same user, its parent,
// probes it. A plain program probed the same way shows that the probe can see an
// unprotected process here.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// What the probe saw of the started program.
struct Probe {
    bool started = false;           // the program was running when probed
    bool procOwnedByRoot = false;   // /proc/PID/mem belongs to root, not to the program's user
    bool attachRefused = false;     // PTRACE_ATTACH from the same user failed with EPERM
    bool coreLimitZero = false;     // "Max core file size  0  0" in /proc/PID/limits
    char limitsLine[160] = {};
};

bool runningAs(pid_t pid, const std::string& program)
{
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == fs::path(program);
}

uid_t procOwner(pid_t pid)
{
    struct stat info {};
    return ::stat(("/proc/" + std::to_string(pid) + "/mem").c_str(), &info) == 0 ? info.st_uid : uid_t(-1);
}

std::string coreLimitLine(pid_t pid)
{
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);)
        if (line.rfind("Max core file size", 0) == 0)
            return line;
    return {};
}

bool coreLimitIsZero(const std::string& line)
{
    std::istringstream fields(line.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    return soft == "0" && hard == "0";
}

// Runs in the probing process, as the program's user: starts the program, waits until it
// runs (and, when `protectedProgram`, until it has protected itself, for at most
// `limit`), then probes it.
Probe probeAsParent(const std::string& program, const char* argument, bool protectedProgram,
                    std::chrono::milliseconds limit)
{
    Probe probe;
    // Closed by a successful exec: the parent reads end-of-file once the program runs.
    int execed[2];
    if (::pipe2(execed, O_CLOEXEC) != 0)
        return probe;
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(execed[1]);
    char ignored;
    while (::read(execed[0], &ignored, 1) > 0) { }
    ::close(execed[0]);
    const auto end = std::chrono::steady_clock::now() + limit;
    // A protected program's /proc/PID/exe is closed to its user, so the change of owner
    // is the sign that it has protected itself.
    const auto settled = [&] { return !protectedProgram || procOwner(child) == 0; };
    while (!settled() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    probe.started = ::kill(child, 0) == 0 && (procOwner(child) == 0 || runningAs(child, program));
    probe.procOwnedByRoot = procOwner(child) == 0 && ::getuid() != 0;
    const std::string line = coreLimitLine(child);
    std::snprintf(probe.limitsLine, sizeof probe.limitsLine, "%s", line.c_str());
    probe.coreLimitZero = coreLimitIsZero(line);
    if (::ptrace(PTRACE_ATTACH, child, nullptr, nullptr) == 0) {
        ::waitpid(child, nullptr, __WALL);
        ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    } else {
        probe.attachRefused = errno == EPERM;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return probe;
}

// A copy of `program` that an unprivileged user may run (the build tree may be private).
std::string reachableCopy(const std::string& program, const fs::path& folder)
{
    const fs::path copy = folder / fs::path(program).filename();
    fs::copy_file(program, copy);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return copy.string();
}

// Starts `program` as an unprivileged user from a probing process of that same user.
Probe probe(const std::string& program, const char* argument, bool protectedProgram)
{
    int results[2];
    if (::pipe(results) != 0)
        return {};
    const pid_t prober = ::fork();
    if (prober == 0) {
        ::close(results[0]);
        if (::getuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody == nullptr || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                ::setuid(nobody->pw_uid) != 0)
                ::_exit(2);
            // Changing user made this process non-dumpable, and its child would be so until
            // its exec: as dumpable as any process its user starts.
            ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        }
        const Probe seen = probeAsParent(program, argument, protectedProgram, std::chrono::seconds(10));
        const bool written = ::write(results[1], &seen, sizeof seen) == static_cast<ssize_t>(sizeof seen);
        ::_exit(written ? 0 : 3);
    }
    ::close(results[1]);
    Probe seen;
    const bool complete = ::read(results[0], &seen, sizeof seen) == static_cast<ssize_t>(sizeof seen);
    ::close(results[0]);
    ::waitpid(prober, nullptr, 0);
    return complete ? seen : Probe{};
}

class ProcessProtection : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/korvanta-protection-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path folder_;
};

TEST_F(ProcessProtection, APlainProgramIsOpenToItsUser)
{
    // The probe's own check: without protection the same user attaches and owns /proc.
    const Probe seen = probe(reachableCopy("/bin/sleep", folder_), "30", false);
    ASSERT_TRUE(seen.started);
    EXPECT_FALSE(seen.procOwnedByRoot);
    EXPECT_FALSE(seen.attachRefused) << "ptrace is refused to everyone here; the next test proves nothing";
}

TEST_F(ProcessProtection, TheProgramIsNeitherTraceableNorDumpable)
{
    const Probe seen = probe(reachableCopy(KORVANTA_PROGRAM, folder_), nullptr, true);
    ASSERT_TRUE(seen.started);
    EXPECT_TRUE(seen.procOwnedByRoot) << "the program is still dumpable";
    EXPECT_TRUE(seen.attachRefused) << "a process of the same user attached with ptrace";
    EXPECT_TRUE(seen.coreLimitZero) << seen.limitsLine;
}

}  // namespace
