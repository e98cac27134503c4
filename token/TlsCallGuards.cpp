// The SIGPIPE guard of TlsCallGuards.h: blocks the signal for one TLS call on this
// thread and takes back a SIGPIPE the call raised, leaving one that was already pending.

#include "TlsCallGuards.h"

#include <pthread.h>
#include <time.h>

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
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
    sigset_t pending;
    sigpending(&pending);
    alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
}

SigPipeBlock::~SigPipeBlock()
{
    if (!alreadyPending_) {
        const sigset_t set = pipeOnly();
        const timespec noWait{0, 0};
        const int savedErrno = errno;
        while (sigtimedwait(&set, nullptr, &noWait) == SIGPIPE) { }
        errno = savedErrno;
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace korvanta
