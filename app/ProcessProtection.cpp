// The process's memory kept to itself (ProcessProtection.h): no core file, no same-user
// debugger. Accessibility is unaffected: screen readers reach the window over D-Bus.

#include "ProcessProtection.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace korvanta {

void protectProcessMemory()
{
#ifndef KORVANTA_KEEP_CORE_DUMPS
    // Both limits: with the hard one left, the process itself could raise the soft one again.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

}  // namespace korvanta
