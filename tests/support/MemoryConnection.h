#pragma once
// A Connector whose connections are held in memory, so HttpClient's rules (the request
// head, keep-alive, redirects, abort, every reply rule) are tested without TLS or a
// socket. Each connection plays the reply scripted for it (a MemoryByteSource, with its
// chunks and its end) and records, as the peer would see it, what the client did.

#include "Connection.h"
#include "ExchangeError.h"
#include "MemoryByteSource.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvanta::test {

// What the far end saw on one connection.
struct MemoryPeerSide {
    std::string host;  // as the client asked for it
    int port = 0;
    std::string request;              // every byte written
    std::vector<std::size_t> writes;  // the size of each write, in order
    bool closed = false;              // the client closed the connection
};

class MemoryConnector : public Connector {
public:
    // The reply of the next connection that has none scripted yet; a connection
    // beyond the scripts plays the last one again.
    MemoryConnector& reply(MemoryByteSource script);
    // Every connect from now on fails with `error` (as a refused port does).
    MemoryConnector& failConnectsWith(ExchangeError error);
    // Every write from now on fails with `error` (as a reset peer does).
    MemoryConnector& failWritesWith(ExchangeError error);
    // Runs `action` each time the client waits for a reply to go on (waitReadable),
    // before the wait: a test closes the window there.
    MemoryConnector& onWait(std::function<void()> action);

    std::unique_ptr<Connection> connect(const std::string& host, int port, const AbortSignal& abort) override;

    // One entry per connect that succeeded, in order.
    const std::deque<MemoryPeerSide>& connections() const { return seen_; }
    int connectCalls() const { return connectCalls_; }

private:
    std::vector<MemoryByteSource> scripts_;
    std::optional<ExchangeError> connectError_;
    std::optional<ExchangeError> writeError_;
    std::function<void()> onWait_;
    std::deque<MemoryPeerSide> seen_;  // a deque: connections keep pointers into it
    int connectCalls_ = 0;
};

}  // namespace korvanta::test
