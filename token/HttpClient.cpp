#include "HttpClient.h"

#include "ExchangeError.h"
#include "FormDataBody.h"
#include "Messages.h"
#include "ResponseBuffer.h"
#include "SocketErrors.h"
#include "TlsConnection.h"
#include "TlsHandler.h"
#include "WireConstants.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace korvanta {

namespace {

struct ParsedUrl {
    std::string host;
    int port = kHttpsPort;
    std::string path;
};

// "https://host[:port]/path": only what the endpoint's URL can hold; the port is
// there for tests against a loopback peer.
ParsedUrl parseUrl(const std::string& url)
{
    constexpr std::string_view scheme = "https://";
    if (url.size() < scheme.size())
        throw ExchangeError(kMsgInvalidUrl);
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = url[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != scheme[i])
            throw ExchangeError(kMsgInvalidUrl);
    }
    ParsedUrl parsed;
    const std::size_t authorityStart = scheme.size();
    std::size_t pathStart = url.find('/', authorityStart);
    if (pathStart == std::string::npos)
        pathStart = url.size();
    const std::string authority = url.substr(authorityStart, pathStart - authorityStart);
    const std::size_t colon = authority.find(':');
    parsed.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            throw ExchangeError(kMsgInvalidUrl);
        parsed.port = std::stoi(digits);
        if (parsed.port < 1 || parsed.port > 65535)
            throw ExchangeError(kMsgInvalidUrl);
    }
    if (parsed.host.empty())
        throw ExchangeError(kMsgInvalidUrl);
    parsed.path = pathStart < url.size() ? url.substr(pathStart) : std::string("/");
    return parsed;
}

// The request head, in one piece: the request line and the six header lines in
// their fixed order, then the empty line. Nothing else is ever sent.
std::string requestHead(const ParsedUrl& url, const FormDataBody& body)
{
    std::string head;
    head.reserve(320 + url.path.size() + url.host.size());
    head.append(kRequestMethod).append(" ").append(url.path).append(" ").append(kRequestVersion).append(kCrLf);
    head.append("Connection: keep-alive").append(kCrLf);
    head.append("Content-Type: ").append(body.contentType()).append(kCrLf);
    head.append("Content-Length: ").append(std::to_string(body.size())).append(kCrLf);
    head.append("Host: ").append(url.host).append(kCrLf);
    head.append("Accept: ").append(kAcceptValue).append(kCrLf);
    head.append("User-Agent: ").append(kUserAgentValue).append(kCrLf);
    head.append(kCrLf);
    return head;
}

}  // namespace

struct HttpClient::Impl {
    ExchangeLimits limits;
    TlsHandler* tlsHandler = nullptr;
    // Readable once abort() has been called, and from then on: every wait of this
    // client's exchanges watches it.
    int wakeFd = -1;
    std::atomic<bool> aborted{false};
    std::unique_ptr<TlsConnection> connection;
    std::vector<std::string> cookies;
    NameLookup lookup = systemNameLookup;

    void closeConnection()
    {
        if (connection) {
            connection->close();
            connection.reset();
        }
    }
};

HttpClient::HttpClient(ExchangeLimits limits) : impl_(std::make_unique<Impl>())
{
    impl_->limits = limits;
    impl_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->wakeFd < 0)
        throwSocketErrorFromErrno(errno);
}

HttpClient::~HttpClient()
{
    impl_->closeConnection();
    ::close(impl_->wakeFd);
}

void HttpClient::setTlsHandler(TlsHandler* handler)
{
    impl_->tlsHandler = handler;
}

void HttpClient::setNameLookup(NameLookup lookup)
{
    impl_->lookup = std::move(lookup);
}

void HttpClient::Post(const std::string& url, const FormDataBody& body, ResponseBuffer& response)
{
    Impl& d = *impl_;
    if (d.aborted.load())
        throw ExchangeError(socketErrorMessage(kSocketErrorInterrupted), {.socketError = kSocketErrorInterrupted});
    const ParsedUrl target = parseUrl(url);
    // Every exchange has its own connection: one left open by an earlier reply is
    // closed, not reused.
    d.closeConnection();

    auto connection = std::make_unique<TlsConnection>(d.wakeFd, d.limits.sendReceive, d.lookup);
    connection->open(target.host, target.port, d.tlsHandler ? d.tlsHandler->protocol() : TlsProtocol::Tls1_2);
    d.connection = std::move(connection);
    try {
        const std::string head = requestHead(target, body);
        d.connection->beginSending();
        d.connection->write(head.data(), head.size());
        const std::string bytes = body.bytes();
        d.connection->write(bytes.data(), bytes.size());

        ReplyLimits replyLimits;
        replyLimits.firstByte = d.limits.firstByte;
        replyLimits.underWay = d.limits.sendReceive;
        replyLimits.redirectDrain = d.limits.redirectDrain;
        replyLimits.maxBody = d.limits.maxBody;
        ReplyReader reader(*d.connection, replyLimits);
        const ReplyHead reply = reader.read(response);
        // The head's limits bound one reply's cookies; this bounds a client's.
        for (std::string& cookie : reply.values("Set-Cookie")) {
            if (d.cookies.size() < kMaxCookies)
                d.cookies.push_back(std::move(cookie));
        }
        if (!reply.keepAlive())
            d.closeConnection();
    } catch (...) {
        d.closeConnection();
        throw;
    }
}

void HttpClient::abort()
{
    impl_->aborted.store(true);
    const std::uint64_t one = 1;
    // The counter only grows; it is never read, so the descriptor stays readable.
    [[maybe_unused]] const ssize_t written = ::write(impl_->wakeFd, &one, sizeof one);
}

std::vector<std::string> HttpClient::cookies() const
{
    return impl_->cookies;
}

bool HttpClient::connectionOpen() const
{
    return impl_->connection && impl_->connection->isOpen();
}

}  // namespace korvanta
