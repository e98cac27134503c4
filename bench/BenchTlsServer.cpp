// The benchmarks' lean TLS 1.2 server on 127.0.0.1: one thread, one connection at a time,
// nothing recorded, so its cost on the client's path is small and equal for every client.

#include "BenchTlsServer.h"

#include "LoopbackPort.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <strings.h>

namespace korvanta::bench {

namespace {

// Bytes of the request still to come once the head is complete; -1 before that.
long remainingRequestBytes(const std::string& received)
{
    const std::size_t end = received.find("\r\n\r\n");
    if (end == std::string::npos)
        return -1;
    long length = 0;
    for (std::size_t at = received.find("\r\n"); at < end; at = received.find("\r\n", at + 2)) {
        static constexpr char kName[] = "content-length:";
        if (strncasecmp(received.c_str() + at + 2, kName, sizeof kName - 1) == 0)
            length = std::strtol(received.c_str() + at + 2 + sizeof kName - 1, nullptr, 10);
    }
    return static_cast<long>(end + 4) + length - static_cast<long>(received.size());
}

}  // namespace

BenchTlsServer::BenchTlsServer(std::string certificateDirectory, std::string reply) : reply_(std::move(reply))
{
    context_ = SSL_CTX_new(TLS_server_method());
    const std::string chain = certificateDirectory + "/localhost.pem";
    const std::string key = certificateDirectory + "/localhost-key.pem";
    if (!context_ || SSL_CTX_use_certificate_chain_file(context_, chain.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("bench server: cannot load the test certificate");
    SSL_CTX_set_max_proto_version(context_, TLS1_2_VERSION);

    test::LoopbackPort listener;
    listener.listen(64);
    port_ = listener.port();
    listenFd_ = listener.release();
    thread_ = std::thread([this] { serve(); });
}

BenchTlsServer::~BenchTlsServer()
{
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);  // wakes the accept
    thread_.join();
    ::close(listenFd_);
    SSL_CTX_free(context_);
}

std::string BenchTlsServer::url() const
{
    return test::loopbackUrl(port_);
}

void BenchTlsServer::serve()
{
    // A client that has gone must not end the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stopping_) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        serveOne(fd);
        ::close(fd);
    }
}

void BenchTlsServer::serveOne(int fd)
{
    // A stuck client must not hold the benchmark forever.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        std::string received;
        char buffer[4096];
        long remaining = -1;
        while (remaining != 0) {
            const int got = SSL_read(ssl, buffer, sizeof buffer);
            if (got <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(got));
            remaining = remainingRequestBytes(received);
        }
        if (remaining == 0 && SSL_write(ssl, reply_.data(), static_cast<int>(reply_.size())) > 0) {
            SSL_shutdown(ssl);
            ++served_;
        }
    }
    SSL_free(ssl);
    ERR_clear_error();
}

}  // namespace korvanta::bench
