// The HTTP side of the exchange: the URL read, the request head written, the reply
// read by ReplyReader and the connection kept or closed. Where the bytes travel is the
// connector's business (Connection.h); aborting raises the signal its waits watch.

#include "HttpClient.h"

#include "Connection.h"
#include "ExchangeError.h"
#include "FormDataBody.h"
#include "Messages.h"
#include "ReplyReader.h"
#include "ResponseBuffer.h"
#include "SecretMemory.h"
#include "Wait.h"
#include "WireConstants.h"

#include <string_view>

namespace korvanta {

namespace {

struct ParsedUrl {
    std::string host;
    int port = kHttpsPort;
    std::string path;
};

// "https://host[:port][/path]", the scheme in any case: only what the endpoint's URL
// can hold; the port is there for tests against a loopback peer.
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
    Impl(Connector& c, const ExchangeLimits& l) : connector(c), limits(l) { }

    Connector& connector;
    ExchangeLimits limits;
    AbortSignal aborted;
    // Open after a reply that asked for keep-alive: the exchange's rules keep it until
    // the client goes at the end of the command (the endpoint sees the close then).
    std::unique_ptr<Connection> connection;

    void closeConnection()
    {
        if (connection) {
            connection->close();
            connection.reset();
        }
    }
};

HttpClient::HttpClient(Connector& connector, ExchangeLimits limits) : impl_(std::make_unique<Impl>(connector, limits))
{ }

HttpClient::~HttpClient()
{
    impl_->closeConnection();
}

void HttpClient::Post(const std::string& url, const FormDataBody& body, ResponseBuffer& response)
{
    Impl& d = *impl_;
    d.aborted.throwIfRaised();
    const ParsedUrl target = parseUrl(url);
    // Every exchange has its own connection: one left open by an earlier reply is
    // closed, not reused.
    d.closeConnection();

    d.connection = d.connector.connect(target.host, target.port, d.aborted);
    try {
        const std::string head = requestHead(target, body);
        d.connection->write(head.data(), head.size());
        const SecretString bytes = body.bytes();
        d.connection->write(bytes.data(), bytes.size());

        ReplyReader reader(*d.connection, d.limits);
        const ReplyHead reply = reader.read(response);
        if (!reply.keepAlive())
            d.closeConnection();
    } catch (...) {
        d.closeConnection();
        throw;
    }
}

void HttpClient::abort()
{
    impl_->aborted.raise();
}

}  // namespace korvanta
