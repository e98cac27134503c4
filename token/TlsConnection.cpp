#include "TlsConnection.h"

#include "ExchangeError.h"
#include "Messages.h"
#include "SocketErrors.h"
#include "TlsLibrary.h"
#include "TlsSystemError.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

namespace korvanta {

namespace {

using Clock = std::chrono::steady_clock;

// OpenSSL writes to the socket with write(): a peer that has gone would raise
// SIGPIPE and end the whole program. SIGPIPE is held back in this thread around each
// TLS call and a SIGPIPE raised by it is taken off again, so the failure shows up
// as EPIPE only and the process's own signal settings stay untouched.
class SigPipeBlock {
public:
    SigPipeBlock()
    {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous_);
        sigset_t pending;
        sigpending(&pending);
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigPipeBlock()
    {
        if (!alreadyPending_) {
            sigset_t pipeOnly;
            sigemptyset(&pipeOnly);
            sigaddset(&pipeOnly, SIGPIPE);
            const timespec noWait{0, 0};
            const int savedErrno = errno;
            while (sigtimedwait(&pipeOnly, nullptr, &noWait) == SIGPIPE) { }
            errno = savedErrno;
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigPipeBlock(const SigPipeBlock&) = delete;
    SigPipeBlock& operator=(const SigPipeBlock&) = delete;

private:
    sigset_t previous_;
    bool alreadyPending_ = false;
};

// One TLS call with a clean error queue and errno, SIGPIPE held back: its result
// and the errno it left, which SSL_get_error's SYSCALL case needs.
struct TlsCallResult {
    int result;
    int savedErrno;
};

template <typename Call> TlsCallResult guardedTlsCall(const TlsApi& api, Call&& call)
{
    SigPipeBlock noSigPipe;
    api.ERR_clear_error();
    errno = 0;
    const int result = call();
    return {result, errno};
}

[[noreturn]] void throwSocketError(int number, int err = 0)
{
    throw ExchangeError(socketErrorMessage(number), {.socketError = number, .sysErrno = err});
}

[[noreturn]] void throwAborted()
{
    throwSocketError(kSocketErrorInterrupted, EINTR);
}

[[noreturn]] void throwWithTlsText(const TlsApi& api, const char* lead)
{
    unsigned long code = 0;
    const std::string text = tlsErrorText(api, &code);
    throw ExchangeError(std::string(lead) + kLineBreak + text, {.tlsError = code});
}

bool isIpLiteral(const std::string& host)
{
    in_addr v4{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 || host.find(':') != std::string::npos;
}

bool isUnexpectedEof(unsigned long code)
{
    return ERR_GET_LIB(code) == ERR_LIB_SSL && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

int clampToInt(std::size_t size)
{
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

// What is left until `end`, at most `cap`; zero or less once it has passed.
std::chrono::milliseconds leftUntil(Clock::time_point end, std::chrono::milliseconds cap)
{
    return std::min(cap, std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()));
}

long protocolVersion(TlsProtocol protocol)
{
    switch (protocol) {
    case TlsProtocol::Tls1_2:
        return TLS1_2_VERSION;
    }
    return TLS1_2_VERSION;
}

bool isReadableNow(int fd)
{
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace

NameLookupResult systemNameLookup(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    errno = 0;
    NameLookupResult outcome;
    outcome.result = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    outcome.sysErrno = errno;
    if (outcome.result == 0) {
        // The first address only: no other is tried.
        std::memcpy(&outcome.address, found->ai_addr, sizeof outcome.address);
        ::freeaddrinfo(found);
    }
    return outcome;
}

TlsConnection::TlsConnection(int wakeFd, std::chrono::milliseconds sendReceive, NameLookup lookup)
    : wakeFd_(wakeFd),
      sendReceive_(sendReceive),
      lookup_(std::move(lookup))
{ }

void TlsConnection::throwIfAborted()
{
    if (isReadableNow(wakeFd_))
        throwAborted();
}

void TlsConnection::beginSending()
{
    sending_ = true;
    sendEnd_ = Clock::now() + sendReceive_;
}

TlsConnection::~TlsConnection()
{
    close();
}

TlsConnection::Wait TlsConnection::waitFor(short events, std::chrono::milliseconds limit)
{
    const bool unlimited = limit.count() < 0;
    const auto deadline = Clock::now() + (unlimited ? std::chrono::milliseconds(0) : limit);
    for (;;) {
        int timeout = -1;
        if (!unlimited) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
        pollfd fds[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
        const nfds_t count = wakeFd_ >= 0 ? 2 : 1;
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throwSocketErrorFromErrno(errno);
        }
        if (count == 2 && fds[1].revents != 0)
            throwAborted();
        if (fds[0].revents != 0)
            return Wait::Ready;  // errors and hang-ups too: the next call reports them
        if (ready == 0 && timeout >= 0 && Clock::now() >= deadline)
            return Wait::TimedOut;
    }
}

void TlsConnection::open(const std::string& host, int port, TlsProtocol protocol)
{
    close();
    peerClosed_ = false;
    const TlsApi& api = tlsLibrary();
    api_ = &api;

    try {
        // The context first: a broken TLS setup fails before anything goes on the wire.
        api.ERR_clear_error();
        const SSL_METHOD* method = api.TLS_client_method();
        if (method == nullptr)
            throw ExchangeError(kMsgErrorGettingSslMethod);
        context_ = api.SSL_CTX_new(method);
        if (context_ == nullptr)
            throwWithTlsText(api, kMsgErrorCreatingSslContext);
        // The handler's version and nothing else, offered or accepted.
        const long version = protocolVersion(protocol);
        if (api.SSL_CTX_ctrl(context_, SSL_CTRL_SET_MIN_PROTO_VERSION, version, nullptr) != 1 ||
            api.SSL_CTX_ctrl(context_, SSL_CTRL_SET_MAX_PROTO_VERSION, version, nullptr) != 1)
            throwWithTlsText(api, kMsgErrorCreatingSslContext);
        api.SSL_CTX_ctrl(context_, SSL_CTRL_MODE, SSL_MODE_AUTO_RETRY, nullptr);
        // The trust store is built from the default verify paths once per process;
        // each context holds its own reference to it.
        X509_STORE* store = sharedVerifyStore(api);
        if (store == nullptr)
            throwWithTlsText(api, kMsgErrorCreatingSslContext);
        api.SSL_CTX_set1_cert_store(context_, store);
        api.SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);

        connectSocket(host, port);
        handshake(host);
    } catch (...) {
        close();
        throw;
    }
}

sockaddr_in TlsConnection::resolve(const std::string& host)
{
    // getaddrinfo watches nothing and may take many seconds (5 s per try and server).
    // It runs on a thread of its own that an aborted exchange does not wait for: the
    // thread ends by itself and frees what it shares. (getaddrinfo_a would not help:
    // it cannot cancel a lookup that is already running either.)
    struct Pending {
        std::atomic<bool> done{false};
        NameLookupResult outcome;
        int doneFd = -1;
        ~Pending()
        {
            if (doneFd >= 0)
                ::close(doneFd);
        }
    };
    throwIfAborted();
    auto pending = std::make_shared<Pending>();
    pending->doneFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (pending->doneFd < 0)
        throwSocketErrorFromErrno(errno);
    try {
        std::thread([pending, lookup = lookup_, host] {
            pending->outcome = lookup(host);
            pending->done.store(true, std::memory_order_release);
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(pending->doneFd, &one, sizeof one);
        }).detach();
    } catch (const std::system_error& error) {
        throwSocketErrorFromErrno(error.code().value());
    }
    for (;;) {
        pollfd fds[2] = {{pending->doneFd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const nfds_t count = wakeFd_ >= 0 ? 2 : 1;
        if (::poll(fds, count, -1) < 0 && errno != EINTR)
            throwSocketErrorFromErrno(errno);
        if (count == 2 && fds[1].revents != 0)
            throwAborted();
        if (pending->done.load(std::memory_order_acquire))
            break;
    }
    const NameLookupResult& outcome = pending->outcome;
    if (outcome.result != 0) {
        const int number = socketErrorNumberFromResolver(outcome.result, outcome.sysErrno);
        throwSocketError(number, outcome.result == EAI_SYSTEM ? outcome.sysErrno : 0);
    }
    return outcome.address;
}

void TlsConnection::connectSocket(const std::string& host, int port)
{
    sockaddr_in address = resolve(host);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));

    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd_ < 0)
        throwSocketErrorFromErrno(errno);
    // Head and body go out as two records; Nagle would hold the second back until the
    // first is acknowledged, which the peer may delay.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS)
            throwSocketErrorFromErrno(errno);
        // No limit of our own: the system gives up on its own schedule (10060).
        waitFor(POLLOUT, std::chrono::milliseconds(-1));
        int err = 0;
        socklen_t length = sizeof err;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &length) != 0)
            err = errno;
        if (err != 0)
            throwSocketErrorFromErrno(err);
    }
}

void TlsConnection::handshake(const std::string& host)
{
    const TlsApi& api = *api_;
    session_ = api.SSL_new(context_);
    if (session_ == nullptr)
        throw ExchangeError(kMsgErrorCreatingSslSession);
    if (api.SSL_set_fd(session_, fd_) != 1)
        throwWithTlsText(api, kMsgErrorSettingFd);
    // The certificate must name the host (an IP literal is matched as an address) the
    // way browsers match: a wildcard stands for a whole label only, and a certificate
    // without subjectAltName names no host (its CN is not looked at).
    api.SSL_set_hostflags(session_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    if (api.SSL_set1_host(session_, host.c_str()) != 1)
        throwWithTlsText(api, kMsgErrorCreatingSslContext);
    // SNI carries host names only (RFC 6066); an address literal is not sent.
    if (!isIpLiteral(host) && api.SSL_ctrl(session_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                                           const_cast<char*>(host.c_str())) != 1)
        throwWithTlsText(api, kMsgErrorCreatingSslContext);

    // The limit bounds the handshake as a whole: a peer that drips its records
    // cannot stretch it.
    const auto end = Clock::now() + sendReceive_;
    for (;;) {
        throwIfAborted();
        const auto [result, savedErrno] = guardedTlsCall(api, [&] { return api.SSL_connect(session_); });
        if (result == 1) {
            sessionUsable_ = true;  // from now on closing sends the closure alert
            return;
        }
        const int error = api.SSL_get_error(session_, result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            const auto left = leftUntil(end, sendReceive_);
            if (left.count() <= 0 || waitFor(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, left) == Wait::TimedOut)
                throwSocketError(kSocketErrorTimedOut);
            continue;
        }
        failHandshake(error, savedErrno);
    }
}

void TlsConnection::failHandshake(int sslError, int savedErrno)
{
    const TlsApi& api = *api_;
    sessionUsable_ = false;
    savedErrno = takeSocketErrno(api, savedErrno);
    const std::string eofMessage = std::string(kMsgErrorConnectingSsl) + kLineBreak + kMsgEofViolatesProtocol;
    const unsigned long queued = api.ERR_peek_error();
    if (queued == 0) {
        // Nothing from the TLS library: the socket said why, or the peer just left.
        if (sslError == SSL_ERROR_SYSCALL && savedErrno != 0)
            throwSocketErrorFromErrno(savedErrno);
        throw ExchangeError(eofMessage, {.sysErrno = savedErrno});
    }
    if (isUnexpectedEof(queued)) {
        api.ERR_clear_error();
        throw ExchangeError(eofMessage, {.tlsError = queued});
    }
    throwWithTlsText(api, kMsgErrorConnectingSsl);
}

void TlsConnection::failTransfer(int sslError, int savedErrno, bool whileWriting)
{
    const TlsApi& api = *api_;
    sessionUsable_ = false;
    savedErrno = takeSocketErrno(api, savedErrno);
    const unsigned long queued = api.ERR_peek_error();
    if (queued == 0) {
        if (whileWriting && (savedErrno == EPIPE || savedErrno == 0 || sslError == SSL_ERROR_ZERO_RETURN))
            throw ExchangeError(kMsgConnectionClosedGracefully, {.sysErrno = savedErrno});
        if (savedErrno != 0)
            throwSocketErrorFromErrno(savedErrno);
        throw ExchangeError(kMsgConnectionClosedGracefully);
    }
    unsigned long code = 0;
    std::string text = tlsErrorText(api, &code);
    throw ExchangeError(text, {.tlsError = code, .sysErrno = savedErrno});
}

std::size_t TlsConnection::read(char* buffer, std::size_t capacity, std::chrono::milliseconds limit)
{
    if (peerClosed_ || session_ == nullptr)
        return 0;
    const TlsApi& api = *api_;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Bytes that are always ready never make this wait, so abort is looked at here.
        throwIfAborted();
        // Decrypted bytes the library already holds (SSL_pending) come back from this
        // call at once; only when it has none is the socket polled.
        const auto [result, savedErrno] =
            guardedTlsCall(api, [&] { return api.SSL_read(session_, buffer, clampToInt(capacity)); });
        if (result > 0)
            return static_cast<std::size_t>(result);
        const int error = api.SSL_get_error(session_, result);
        switch (error) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE: {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || waitFor(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, left) == Wait::TimedOut)
                throw ExchangeError(kMsgReadTimedOut);
            continue;
        }
        case SSL_ERROR_ZERO_RETURN:  // close_notify
            peerClosed_ = true;
            return 0;
        case SSL_ERROR_SYSCALL:
            if (api.ERR_peek_error() == 0 && savedErrno == 0) {  // TCP FIN without the alert
                peerClosed_ = true;
                sessionUsable_ = false;
                return 0;
            }
            break;
        case SSL_ERROR_SSL:
            if (isUnexpectedEof(api.ERR_peek_error())) {  // the same, as OpenSSL 3 reports it
                api.ERR_clear_error();
                peerClosed_ = true;
                sessionUsable_ = false;
                return 0;
            }
            break;
        default:
            break;
        }
        failTransfer(error, savedErrno, false);
    }
}

bool TlsConnection::waitReadable(std::chrono::milliseconds limit)
{
    if (peerClosed_ || session_ == nullptr)
        return true;
    if (api_->SSL_pending(session_) > 0)
        return true;
    return waitFor(POLLIN, limit) == Wait::Ready;
}

void TlsConnection::write(const char* data, std::size_t size)
{
    if (session_ == nullptr)
        throw ExchangeError(kMsgConnectionClosedGracefully);
    const TlsApi& api = *api_;
    const auto end = sending_ ? sendEnd_ : Clock::now() + sendReceive_;
    while (size > 0) {
        throwIfAborted();
        // Without partial writes, SSL_write sends the whole piece or asks to be called
        // again with the same arguments.
        const int piece = clampToInt(size);
        const auto [result, savedErrno] = guardedTlsCall(api, [&] { return api.SSL_write(session_, data, piece); });
        if (result > 0) {
            data += result;
            size -= static_cast<std::size_t>(result);
            continue;
        }
        const int error = api.SSL_get_error(session_, result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            const auto left = leftUntil(end, sendReceive_);
            if (left.count() <= 0 || waitFor(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, left) == Wait::TimedOut)
                throwSocketError(kSocketErrorTimedOut);
            continue;
        }
        failTransfer(error, savedErrno, true);
    }
}

void TlsConnection::close()
{
    if (session_ != nullptr) {
        const TlsApi& api = *api_;
        if (sessionUsable_) {
            // One try at the closure alert; the peer's answer is not waited for.
            SigPipeBlock noSigPipe;
            api.SSL_shutdown(session_);
        }
        api.ERR_clear_error();
        api.SSL_free(session_);
        session_ = nullptr;
    }
    if (context_ != nullptr) {
        api_->SSL_CTX_free(context_);
        context_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    sessionUsable_ = false;
}

std::string TlsConnection::protocolName() const
{
    if (session_ == nullptr)
        return {};
    switch (api_->SSL_version(session_)) {
    case TLS1_2_VERSION:
        return "TLSv1.2";
    case TLS1_3_VERSION:
        return "TLSv1.3";
    default:
        return "other";
    }
}

}  // namespace korvanta
