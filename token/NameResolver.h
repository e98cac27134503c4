#pragma once
// Resolving the endpoint's host: IPv4 only, the first address the system's resolver
// gives, on a thread of its own so that an abort never waits for it.

#include <functional>
#include <string>

#include "PlatformSocket.h"

namespace korvanta {

class AbortSignal;

// What one blocking lookup found: `result` is getaddrinfo()'s (0 on success, EAI_* or
// Winsock's number otherwise), `sysErrno` the socket error it left (errno for
// EAI_SYSTEM), `address` the first IPv4 address.
struct LookupAnswer {
    int result = 0;
    int sysErrno = 0;
    in_addr address{};
};

// The system's resolver (getaddrinfo, IPv4, the first address). Blocks.
LookupAnswer systemLookup(const std::string& host);

// Runs `lookup` for `host` on a detached thread and waits for its answer or the abort,
// whichever comes first. An abandoned lookup ends on its own later and frees what it
// shares. Throws the abort failure, or the socket error of the lookup's failure
// (11001 "Host not found." for an unknown name).
in_addr resolveHost(const std::string& host, const AbortSignal& abort,
                    std::function<LookupAnswer(const std::string&)> lookup = systemLookup);

}  // namespace korvanta
