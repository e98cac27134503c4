// The in-memory connector of MemoryConnection.h: each connection reads from its own
// copy of a scripted MemoryByteSource, writes into the connector's record of it, and
// honours the client's abort signal the way the TLS connection does.

#include "MemoryConnection.h"

#include "Wait.h"

#include <algorithm>
#include <utility>

namespace korvanta::test {

namespace {

class MemoryConnection : public Connection {
public:
    MemoryConnection(MemoryByteSource reply, MemoryPeerSide& side, const AbortSignal& abort,
                     const std::optional<ExchangeError>& writeError, const std::function<void()>& onWait)
        : reply_(std::move(reply)),
          side_(side),
          abort_(abort),
          writeError_(writeError),
          onWait_(onWait)
    { }

    std::size_t read(char* buffer, std::size_t capacity, std::chrono::milliseconds limit) override
    {
        abort_.throwIfRaised();
        return reply_.read(buffer, capacity, limit);
    }

    bool waitReadable(std::chrono::milliseconds limit) override
    {
        if (onWait_)
            onWait_();
        abort_.throwIfRaised();
        return reply_.waitReadable(limit);
    }

    void throwIfAborted() override
    {
        abort_.throwIfRaised();
        reply_.throwIfAborted();
    }

    void write(const char* data, std::size_t size) override
    {
        abort_.throwIfRaised();
        if (writeError_)
            throw *writeError_;
        side_.request.append(data, size);
        side_.writes.push_back(size);
    }

    void close() override { side_.closed = true; }

private:
    MemoryByteSource reply_;
    MemoryPeerSide& side_;
    const AbortSignal& abort_;
    const std::optional<ExchangeError>& writeError_;
    const std::function<void()>& onWait_;
};

}  // namespace

MemoryConnector& MemoryConnector::reply(MemoryByteSource script)
{
    scripts_.push_back(std::move(script));
    return *this;
}

MemoryConnector& MemoryConnector::failConnectsWith(ExchangeError error)
{
    connectError_.emplace(std::move(error));
    return *this;
}

MemoryConnector& MemoryConnector::failWritesWith(ExchangeError error)
{
    writeError_.emplace(std::move(error));
    return *this;
}

MemoryConnector& MemoryConnector::onWait(std::function<void()> action)
{
    onWait_ = std::move(action);
    return *this;
}

std::unique_ptr<Connection> MemoryConnector::connect(const std::string& host, int port, const AbortSignal& abort)
{
    ++connectCalls_;
    abort.throwIfRaised();
    if (connectError_)
        throw *connectError_;
    MemoryByteSource script;
    if (!scripts_.empty())
        script = scripts_[std::min(seen_.size(), scripts_.size() - 1)];
    MemoryPeerSide& side = seen_.emplace_back();
    side.host = host;
    side.port = port;
    return std::make_unique<MemoryConnection>(std::move(script), side, abort, writeError_, onWait_);
}

}  // namespace korvanta::test
