#pragma once
// A lean TLS 1.2 server on 127.0.0.1 for the exchange benchmark: one thread that
// accepts, handshakes, reads one request (head and Content-Length body), writes
// the reply, sends the closure alert and closes, then takes the next connection.
// Unlike the tests' scripted peer it starts no thread per connection and records
// nothing, so the server's own cost on the client's path stays small and equal
// for every client. Uses the test certificate for localhost / 127.0.0.1.

#include <atomic>
#include <string>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;

namespace korvanta::bench {

class BenchTlsServer {
public:
    BenchTlsServer(std::string certificateDirectory, std::string reply);
    ~BenchTlsServer();
    BenchTlsServer(const BenchTlsServer&) = delete;
    BenchTlsServer& operator=(const BenchTlsServer&) = delete;

    // "https://localhost:<port>/oauth/2.0/token"
    std::string url() const;
    // Connections served in full so far.
    long served() const { return served_.load(); }

private:
    void serve();
    void serveOne(int fd);

    std::string reply_;
    SSL_CTX* context_ = nullptr;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<long> served_{0};
    std::thread thread_;
};

}  // namespace korvanta::bench
