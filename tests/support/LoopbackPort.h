#pragma once
// A TCP socket on 127.0.0.1 with a port the system picked, for the tests' peers and
// the benchmark's server. Bound but not listening, it refuses connections; listening,
// it queues them until someone accepts. Either way no other process can take the
// port while the socket lives, unlike a port that was merely free a moment ago.

#include <string>
#include <vector>

namespace korvanta::test {

// "https://<host>:<port>/oauth/2.0/token": the token URL of a peer on loopback.
std::string loopbackUrl(int port, const std::string& host = "localhost");

class LoopbackPort {
public:
    // `socketFlags` are added to SOCK_STREAM | SOCK_CLOEXEC (SOCK_NONBLOCK, say).
    // Throws std::runtime_error when the socket cannot be made or bound.
    explicit LoopbackPort(int socketFlags = 0);
    // Closes the socket unless release() handed it over.
    ~LoopbackPort();
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    // Starts listening: connects succeed from now on and wait to be accepted.
    // Throws std::runtime_error on failure.
    void listen(int backlog);

    int fd() const { return fd_; }
    int port() const { return port_; }
    std::string url(const std::string& host = "localhost") const { return loopbackUrl(port_, host); }

    // The socket is the caller's from now on, to close.
    int release();

private:
    int fd_ = -1;
    int port_ = 0;
};

// A listener on 127.0.0.1 whose queue of connections is full and that never accepts:
// the system drops a new connection's SYN, so a connect to it stays pending (until the
// system's own limit, minutes away).
class FullBacklogPort {
public:
    // Throws std::runtime_error when the queue cannot be filled.
    FullBacklogPort();
    ~FullBacklogPort();
    FullBacklogPort(const FullBacklogPort&) = delete;
    FullBacklogPort& operator=(const FullBacklogPort&) = delete;

    int port() const { return listener_.port(); }
    std::string url(const std::string& host = "127.0.0.1") const { return listener_.url(host); }

private:
    LoopbackPort listener_;
    std::vector<int> queued_;  // the connections that fill the queue
};

}  // namespace korvanta::test
