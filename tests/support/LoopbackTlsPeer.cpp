// The scripted TLS peer (LoopbackTlsPeer.h): an accept thread, a thread per
// connection playing the behaviour through a Session, and the records tests wait on.

#include "LoopbackTlsPeer.h"

#include "LoopbackPort.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#ifndef KORVANTA_TEST_CERTS_DIR
#error "KORVANTA_TEST_CERTS_DIR must name the test certificate directory"
#endif

namespace korvanta::test {

namespace {

// A client that has gone must not end the test program through SIGPIPE: the peer's
// threads keep it blocked (it stays pending on that thread only).
void blockSigPipeInThisThread()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool isReadable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

void signalFd(int fd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

std::size_t contentLengthOf(const std::string& head)
{
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    return std::strtoull(head.c_str() + at + 17, nullptr, 10);
}

std::string certificateStem(PeerCertificate certificate)
{
    switch (certificate) {
    case PeerCertificate::Localhost:
        return "localhost";
    case PeerCertificate::WrongHost:
        return "wrong-host";
    case PeerCertificate::UntrustedCa:
        return "untrusted";
    case PeerCertificate::Expired:
        return "expired";
    case PeerCertificate::PartialWildcard:
        return "partial-wildcard";
    case PeerCertificate::CnOnly:
        return "cn-only";
    case PeerCertificate::Wildcard:
        return "wildcard";
    case PeerCertificate::AddressAsName:
        return "address-as-name";
    }
    return "localhost";
}

}  // namespace

struct LoopbackTlsPeer::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<PeerConnection> records;
    std::vector<std::thread> workers;
    SSL_CTX* context = nullptr;
    int stopFd = -1;     // readable once the peer is being destroyed
    int releaseFd = -1;  // readable once release() was called

    ~Shared()
    {
        if (context)
            SSL_CTX_free(context);
        if (stopFd >= 0)
            ::close(stopFd);
        if (releaseFd >= 0)
            ::close(releaseFd);
    }

    template <typename Change> void update(std::size_t index, Change change)
    {
        {
            std::lock_guard lock(mutex);
            change(records[index]);
        }
        changed.notify_all();
    }

    bool stopping() const { return isReadable(stopFd); }

    // Waits for `events` on `fd`; false when the peer is being destroyed.
    bool waitFd(int fd, short events) const
    {
        for (;;) {
            pollfd p[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (p[1].revents)
                return false;
            if (p[0].revents)
                return true;
        }
    }

    // Holds until release() or destruction; true when released.
    bool waitReleased() const { return waitFd(releaseFd, POLLIN); }

    // Sleeps for `pause`; false when the peer is being destroyed meanwhile.
    bool pauseFor(std::chrono::milliseconds pause) const
    {
        pollfd p{stopFd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(pause.count())) == 0;
    }

    // One TLS operation on a non-blocking socket, waiting as OpenSSL asks. Returns
    // its result (> 0), or the SSL_get_error code negated, or 0 when stopping.
    template <typename Operation> int tls(SSL* ssl, int fd, Operation operation) const
    {
        for (;;) {
            ERR_clear_error();
            const int result = operation();
            if (result > 0)
                return result;
            const int error = SSL_get_error(ssl, result);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                if (!waitFd(fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT))
                    return 0;
                continue;
            }
            return -error;
        }
    }
};

PeerBehaviour PeerBehaviour::reply(std::string raw, After after)
{
    PeerBehaviour behaviour;
    behaviour.replyWrites.push_back(std::move(raw));
    behaviour.after = after;
    return behaviour;
}

PeerBehaviour PeerBehaviour::replyInPieces(std::vector<std::string> writes, After after)
{
    PeerBehaviour behaviour;
    behaviour.replyWrites = std::move(writes);
    behaviour.after = after;
    return behaviour;
}

PeerBehaviour PeerBehaviour::misbehave(Kind kind)
{
    PeerBehaviour behaviour;
    behaviour.kind = kind;
    return behaviour;
}

PeerBehaviour PeerBehaviour::withCertificate(PeerCertificate certificate, std::string raw)
{
    PeerBehaviour behaviour = reply(std::move(raw));
    behaviour.certificate = certificate;
    return behaviour;
}

PeerBehaviour PeerBehaviour::withChain(std::string chainFile, std::string keyFile, std::string raw)
{
    PeerBehaviour behaviour = reply(std::move(raw));
    behaviour.chainFile = std::move(chainFile);
    behaviour.keyFile = std::move(keyFile);
    return behaviour;
}

std::string LoopbackTlsPeer::certificateDirectory()
{
    return KORVANTA_TEST_CERTS_DIR;
}

LoopbackTlsPeer::LoopbackTlsPeer(PeerBehaviour behaviour)
    : behaviour_(std::move(behaviour)),
      shared_(std::make_shared<Shared>())
{
    Shared& s = *shared_;
    s.stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    s.releaseFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s.stopFd < 0 || s.releaseFd < 0)
        throw std::runtime_error("loopback peer: eventfd failed");

    s.context = SSL_CTX_new(TLS_server_method());
    if (!s.context)
        throw std::runtime_error("loopback peer: SSL_CTX_new failed");
    const std::string stem = certificateDirectory() + "/" + certificateStem(behaviour_.certificate);
    const std::string chain = behaviour_.chainFile.empty() ? stem + ".pem" : behaviour_.chainFile;
    const std::string key = behaviour_.chainFile.empty() ? stem + "-key.pem" : behaviour_.keyFile;
    if (SSL_CTX_use_certificate_chain_file(s.context, chain.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(s.context, key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("loopback peer: cannot load " + chain);
    if (behaviour_.tls13Only)
        SSL_CTX_set_min_proto_version(s.context, TLS1_3_VERSION);

    LoopbackPort listener(SOCK_NONBLOCK);
    listener.listen(16);
    port_ = listener.port();
    listenFd_ = listener.release();
    // Listening already: a client may connect as soon as the constructor returns.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackTlsPeer::~LoopbackTlsPeer()
{
    signalFd(shared_->stopFd);
    if (acceptThread_.joinable())
        acceptThread_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(shared_->mutex);
        workers.swap(shared_->workers);
    }
    for (std::thread& worker : workers)
        worker.join();
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

std::string LoopbackTlsPeer::url() const
{
    return loopbackUrl(port_);
}

std::vector<std::string> LoopbackTlsPeer::requests() const
{
    std::lock_guard lock(shared_->mutex);
    std::vector<std::string> all;
    for (const PeerConnection& record : shared_->records)
        all.push_back(record.request);
    return all;
}

int LoopbackTlsPeer::connectionCount() const
{
    std::lock_guard lock(shared_->mutex);
    return static_cast<int>(shared_->records.size());
}

std::vector<PeerConnection> LoopbackTlsPeer::connections() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->records;
}

bool LoopbackTlsPeer::waitForRequest(std::size_t index, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(
        lock, limit, [&] { return index < shared_->records.size() && shared_->records[index].requestComplete; });
}

bool LoopbackTlsPeer::waitForFinished(std::size_t index, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(
        lock, limit, [&] { return index < shared_->records.size() && shared_->records[index].finished; });
}

void LoopbackTlsPeer::release()
{
    signalFd(shared_->releaseFd);
}

void LoopbackTlsPeer::acceptLoop()
{
    blockSigPipeInThisThread();
    Shared& s = *shared_;
    while (s.waitFd(listenFd_, POLLIN)) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        std::lock_guard lock(s.mutex);
        s.records.emplace_back();
        const std::size_t index = s.records.size() - 1;
        s.workers.emplace_back([this, fd, index] { serve(fd, index); });
    }
}

bool LoopbackTlsPeer::waitForHello(std::size_t index, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(
        lock, limit, [&] { return index < shared_->records.size() && shared_->records[index].helloReceived; });
}

// One accepted connection played through its behaviour; every step that ends the
// connection returns false, and finish() closes it the way the behaviour says.
class LoopbackTlsPeer::Session {
public:
    Session(Shared& shared, const PeerBehaviour& behaviour, int fd, std::size_t index)
        : s_(shared),
          b_(behaviour),
          fd_(fd),
          index_(index)
    { }

    void run()
    {
        switch (b_.kind) {
        case PeerBehaviour::Kind::CloseAfterAccept:
            closeAfterAccept();
            break;
        case PeerBehaviour::Kind::CloseDuringHandshake:
        case PeerBehaviour::Kind::DripHandshake:
            breakHandshake();
            break;
        default:
            if (handshake() && readRequest() && actOnRequest() && writeReply())
                afterReply();
            break;
        }
        finish();
    }

private:
    // FIN now; then read (and drop) until the client goes, so the close is an orderly
    // one and never a reset.
    void closeAfterAccept()
    {
        ::shutdown(fd_, SHUT_WR);
        char sink[4096];
        while (s_.waitFd(fd_, POLLIN)) {
            const ssize_t n = ::recv(fd_, sink, sizeof sink, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;
        }
    }

    void breakHandshake()
    {
        // The ClientHello record in full (5-byte header, then its length), so that
        // nothing is left unread and the close goes out as a plain FIN.
        std::string record;
        std::size_t wanted = 5;
        char chunk[4096];
        while (record.size() < wanted && s_.waitFd(fd_, POLLIN)) {
            const ssize_t n = ::recv(fd_, chunk, std::min(sizeof chunk, wanted - record.size()), 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;
            if (n > 0)
                record.append(chunk, static_cast<std::size_t>(n));
            if (wanted == 5 && record.size() == 5)
                wanted += (static_cast<unsigned char>(record[3]) << 8) | static_cast<unsigned char>(record[4]);
        }
        s_.update(index_, [](PeerConnection& r) { r.helloReceived = true; });
        if (b_.kind == PeerBehaviour::Kind::DripHandshake) {
            // A handshake record of 16 KiB announced, then its body a byte at a time:
            // every wait of the client is short, the handshake never ends.
            const char header[] = {0x16, 0x03, 0x03, 0x40, 0x00};
            bool sent = ::send(fd_, header, sizeof header, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof header);
            for (int i = 0; sent && i < 0x4000 && s_.pauseFor(b_.writePause); ++i)
                sent = ::send(fd_, "\x01", 1, MSG_NOSIGNAL) == 1;
        }
    }

    bool handshake()
    {
        ssl_ = SSL_new(s_.context);
        SSL_set_fd(ssl_, fd_);
        if (s_.tls(ssl_, fd_, [&] { return SSL_accept(ssl_); }) <= 0)
            return false;  // the client refused us (or we are stopping)
        s_.update(index_, [&](PeerConnection& r) {
            r.handshakeDone = true;
            r.protocol = SSL_get_version(ssl_);
            const char* name = SSL_get_servername(ssl_, TLSEXT_NAMETYPE_host_name);
            r.serverName = name ? name : "";
        });
        return true;
    }

    // The request: up to the empty line, then Content-Length bytes.
    bool readRequest()
    {
        std::string received;
        std::size_t needed = std::string::npos;
        while (needed == std::string::npos || received.size() < needed) {
            if (b_.readPause.count() > 0 && !s_.pauseFor(b_.readPause))
                break;
            const int n = s_.tls(ssl_, fd_, [&] { return SSL_read(ssl_, buffer_, sizeof buffer_); });
            if (n <= 0)
                break;
            received.append(buffer_, static_cast<std::size_t>(n));
            const std::size_t headEnd = received.find("\r\n\r\n");
            if (needed == std::string::npos && headEnd != std::string::npos)
                needed = headEnd + 4 + contentLengthOf(received.substr(0, headEnd + 2));
            const bool complete = needed != std::string::npos && received.size() >= needed;
            // A copy per record would make a big request cost the square of its size.
            if (complete || received.size() <= 64 * 1024) {
                s_.update(index_, [&](PeerConnection& r) {
                    r.request = received;
                    r.requestComplete = complete;
                });
            }
        }
        if (!received.empty())
            s_.update(index_, [&](PeerConnection& r) { r.request = received; });
        return needed != std::string::npos && received.size() >= needed;
    }

    // The kinds that end the connection once the request is in.
    bool actOnRequest()
    {
        switch (b_.kind) {
        case PeerBehaviour::Kind::CloseAfterRequest:
            alert_ = true;
            return false;
        case PeerBehaviour::Kind::ResetAfterRequest: {
            const linger reset{1, 0};
            ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            return false;
        }
        default:
            return true;
        }
    }

    bool writeReply()
    {
        if (b_.holdReplyUntilReleased && !s_.waitReleased())
            return false;
        bool firstWrite = true;
        for (const std::string& piece : b_.replyWrites) {
            if (piece.empty())
                continue;
            if (!firstWrite && b_.writePause.count() > 0 && !s_.pauseFor(b_.writePause))
                return false;
            firstWrite = false;
            if (s_.tls(ssl_, fd_, [&] { return SSL_write(ssl_, piece.data(), static_cast<int>(piece.size())); }) <= 0)
                return false;
        }
        return true;
    }

    void afterReply()
    {
        switch (b_.after) {
        case PeerBehaviour::After::Close:
            alert_ = true;
            break;
        case PeerBehaviour::After::CloseWithoutAlert:
            break;
        case PeerBehaviour::After::Stall:
            alert_ = s_.waitReleased();
            break;
        case PeerBehaviour::After::Stream:
            // Data always ready for the client: it only stops when the client goes.
            while (!s_.stopping() && s_.tls(ssl_, fd_, [&] {
                return SSL_write(ssl_, b_.streamPiece.data(), static_cast<int>(b_.streamPiece.size()));
            }) > 0) { }
            break;
        case PeerBehaviour::After::KeepOpen:
            watchClientClose();
            break;
        }
    }

    // KeepOpen: reads on until the client goes, noting its closure alert and its FIN.
    void watchClientClose()
    {
        int n = 0;
        do
            n = s_.tls(ssl_, fd_, [&] { return SSL_read(ssl_, buffer_, sizeof buffer_); });
        while (n > 0);
        if (n == -SSL_ERROR_ZERO_RETURN) {
            s_.update(index_, [](PeerConnection& r) { r.clientSentCloseNotify = true; });
            // After the alert, the TCP close itself.
            while (s_.waitFd(fd_, POLLIN)) {
                const ssize_t got = ::recv(fd_, buffer_, sizeof buffer_, 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                    s_.update(index_, [](PeerConnection& r) { r.clientClosedTcp = true; });
                    break;
                }
            }
        } else if (n < 0) {
            s_.update(index_, [](PeerConnection& r) { r.clientClosedTcp = true; });
        }
    }

    void finish()
    {
        if (ssl_) {
            if (alert_) {
                ERR_clear_error();
                SSL_shutdown(ssl_);
            }
            SSL_free(ssl_);
        }
        ::close(fd_);
        ERR_clear_error();
        s_.update(index_, [](PeerConnection& r) { r.finished = true; });
    }

    Shared& s_;
    const PeerBehaviour& b_;
    int fd_;
    std::size_t index_;
    SSL* ssl_ = nullptr;
    bool alert_ = false;  // send the closure alert before closing
    char buffer_[16384];
};

void LoopbackTlsPeer::serve(int fd, std::size_t index)
{
    blockSigPipeInThisThread();
    Session(*shared_, behaviour_, fd, index).run();
}

}  // namespace korvanta::test
