#pragma once
// Keeps the process's memory to itself. The window holds the API key, the secret key and
// a bearer token valid for about a month; a core file or a debugger attached by another
// program of the same user would hand all three over.

namespace korvanta {

// No core file (RLIMIT_CORE 0, soft and hard) and not dumpable (PR_SET_DUMPABLE 0: no
// ptrace attach and no /proc/PID/mem for other processes of the same user; the kernel
// then gives /proc/PID to root). Call it first in main(), before any secret can exist.
// A build with KORVANTA_KEEP_CORE_DUMPS leaves the process as it was, for debugging.
void protectProcessMemory();

}  // namespace korvanta
