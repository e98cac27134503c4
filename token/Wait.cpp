// What every platform's waits share: deadlines and the abort signal's rules. The waits
// themselves (poll() on POSIX, select() on Windows) are in platform/*/Wait*.cpp.

#include "Wait.h"

#include "ExchangeError.h"
#include "SocketErrors.h"

namespace korvanta {

Deadline deadlineAfter(std::chrono::milliseconds limit)
{
    return Clock::now() + limit;
}

void AbortSignal::raise()
{
    raised_.store(true);
    wake_.raise();
}

void AbortSignal::throwIfRaised() const
{
    if (raised())
        throwAborted();
}

void throwAborted()
{
    throw ExchangeError(socketErrorMessage(kSocketErrorInterrupted),
                        {.socketError = kSocketErrorInterrupted, .sysErrno = kSystemErrorInterrupted});
}

}  // namespace korvanta
