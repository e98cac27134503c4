// The SIGPIPE guard of TlsCallGuards.h: blocks the signal for one TLS call on this
// thread and takes back a SIGPIPE the call raised, leaving one that was already pending.

#include "TlsCallGuards.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

namespace korvanta {

namespace {

sigset_t pipeOnly()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

}  // namespace

SigPipeBlock::SigPipeBlock()
{
    const sigset_t set = pipeOnly();
    pthread_sigmask(SIG_BLOCK, &set, &state_.previous);
    sigset_t pending;
    sigpending(&pending);
    state_.alreadyPending = sigismember(&pending, SIGPIPE) == 1;
}

SigPipeBlock::~SigPipeBlock()
{
    if (!state_.alreadyPending) {
        const sigset_t set = pipeOnly();
        const timespec noWait{0, 0};
        const int savedErrno = errno;
        while (sigtimedwait(&set, nullptr, &noWait) == SIGPIPE) { }
        errno = savedErrno;
    }
    pthread_sigmask(SIG_SETMASK, &state_.previous, nullptr);
}

}  // namespace korvanta
