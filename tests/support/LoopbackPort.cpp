// Loopback sockets for the tests' peers (LoopbackPort.h): a port the system picks,
// bound and maybe listening, and a listener whose queue is full.

#include "LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace korvanta::test {

namespace {

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string("loopback port: ") + what + ": " + std::strerror(errno));
}

}  // namespace

std::string loopbackUrl(int port, const std::string& host)
{
    return "https://" + host + ":" + std::to_string(port) + "/oauth/2.0/token";
}

LoopbackPort::LoopbackPort(int socketFlags)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | socketFlags, 0);
    if (fd_ < 0)
        fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // the system picks a free one
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int err = errno;
        ::close(fd_);
        errno = err;
        fail("cannot bind 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

LoopbackPort::~LoopbackPort()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void LoopbackPort::listen(int backlog)
{
    if (::listen(fd_, backlog) != 0)
        fail("cannot listen on 127.0.0.1");
}

int LoopbackPort::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

FullBacklogPort::FullBacklogPort()
{
    listener_.listen(0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(listener_.port()));
    // Connect until one stays pending: that one shows the queue is full.
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            fail("socket");
        queued_.push_back(fd);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 200) == 0)
            return;
    }
    throw std::runtime_error("loopback port: the listen queue never filled");
}

FullBacklogPort::~FullBacklogPort()
{
    for (const int fd : queued_)
        ::close(fd);
}

}  // namespace korvanta::test
