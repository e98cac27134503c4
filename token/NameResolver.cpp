// The first of the TLS connector's three steps (name, TCP, TLS): the host's address.
// getaddrinfo watches nothing and may take many seconds (5 s per try and server), so
// it runs on a thread that an aborted exchange leaves behind instead of waiting for.
// (getaddrinfo_a would not help: it cannot cancel a lookup already running either.)

#include "NameResolver.h"

#include "ExchangeError.h"
#include "SocketErrors.h"
#include "Sockets.h"
#include "Wait.h"

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

namespace korvanta {

LookupAnswer systemLookup(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    startSockets();
    clearLastSocketError();
    LookupAnswer answer;
    answer.result = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    answer.sysErrno = lastSocketError();
    if (answer.result == 0) {
        // The first address only: no other is tried.
        answer.address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }
    return answer;
}

namespace {

// What the lookup thread and the waiting exchange share; the last of them frees it.
struct PendingLookup {
    std::atomic<bool> done{false};
    LookupAnswer answer;
    WakeSignal doneSignal;
};

}  // namespace

in_addr resolveHost(const std::string& host, const AbortSignal& abort,
                    std::function<LookupAnswer(const std::string&)> lookup)
{
    abort.throwIfRaised();
    auto pending = std::make_shared<PendingLookup>();
    try {
        std::thread([pending, lookup = std::move(lookup), host] {
            pending->answer = lookup(host);
            pending->done.store(true, std::memory_order_release);
            pending->doneSignal.raise();
        }).detach();
    } catch (const std::system_error& error) {
        throwSocketErrorFromSystem(error.code().value());
    }
    while (!pending->done.load(std::memory_order_acquire))
        waitFor(pending->doneSignal.handle(), Readiness::Readable, abort, std::nullopt);

    const LookupAnswer& answer = pending->answer;
    if (answer.result != 0) {
        const int number = socketErrorNumberFromResolver(answer.result, answer.sysErrno);
        throw ExchangeError(socketErrorMessage(number),
                            {.socketError = number, .sysErrno = systemErrorOfResolver(answer.result, answer.sysErrno)});
    }
    return answer.address;
}

}  // namespace korvanta
