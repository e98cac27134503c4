// The TLS session of one connection (TlsConnection.h): the context, the handshake,
// reading, writing and closing, each TLS call under the guards of TlsCallGuards.h, and
// the user's text for every failure. The TLS connector hands it a connected socket.

#include "TlsConnection.h"

#include "ExchangeError.h"
#include "Messages.h"
#include "SocketErrors.h"
#include "Sockets.h"
#include "TlsCallGuards.h"
#include "TlsLibrary.h"
#include "TlsSystemError.h"
#include "TrustSource.h"
#include "WireConstants.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace korvanta {

namespace {

[[noreturn]] void throwSocketError(int number, int err = 0)
{
    throw ExchangeError(socketErrorMessage(number), {.socketError = number, .sysErrno = err});
}

[[noreturn]] void throwWithTlsText(const TlsApi& api, const char* lead)
{
    unsigned long code = 0;
    const std::string text = tlsErrorText(api, &code);
    throw ExchangeError(std::string(lead) + kCrLf + text, {.tlsError = code});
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

}  // namespace

TlsConnection::TlsConnection(const TlsApi& api, const std::function<TrustSource*(const TlsApi&)>& trust,
                             const AbortSignal& abort, std::chrono::milliseconds sendReceive)
    : api_(&api),
      abort_(abort),
      sendReceive_(sendReceive)
{
    try {
        api.ERR_clear_error();
        const SSL_METHOD* method = api.TLS_client_method();
        if (method == nullptr)
            throw ExchangeError(kMsgErrorGettingSslMethod);
        context_ = api.SSL_CTX_new(method);
        if (context_ == nullptr)
            throwWithTlsText(api, kMsgErrorCreatingSslContext);
        // TLS 1.2 and nothing else, offered or accepted.
        if (api.SSL_CTX_ctrl(context_, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr) != 1 ||
            api.SSL_CTX_ctrl(context_, SSL_CTRL_SET_MAX_PROTO_VERSION, TLS1_2_VERSION, nullptr) != 1)
            throwWithTlsText(api, kMsgErrorCreatingSslContext);
        api.SSL_CTX_ctrl(context_, SSL_CTRL_MODE, SSL_MODE_AUTO_RETRY, nullptr);
        // The reply's plaintext is wiped from OpenSSL's record buffer once read and when
        // the session is freed: it holds the token.
        api.SSL_CTX_set_options(context_, SSL_OP_CLEANSE_PLAINTEXT);
        // The product's trust source is one per process, the platform's (TrustSource.h);
        // each context holds its own reference to the store it is given, and the
        // source's own verification decides the peer's chain.
        TrustSource* source = trust(api);
        if (source == nullptr)
            throwWithTlsText(api, kMsgErrorCreatingSslContext);
        api.SSL_CTX_set1_cert_store(context_, source->contextStore());
        api.SSL_CTX_set_cert_verify_callback(context_, TrustSource::verifyCallback, source);
        api.SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    } catch (...) {
        close();
        throw;
    }
}

TlsConnection::~TlsConnection()
{
    close();
}

void TlsConnection::throwIfAborted()
{
    abort_.throwIfRaised();
}

WaitResult TlsConnection::waitFor(Readiness wanted, Deadline deadline)
{
    return korvanta::waitFor(socket_, wanted, abort_, deadline);
}

void TlsConnection::configureSession(const std::string& host)
{
    const TlsApi& api = *api_;
    session_ = api.SSL_new(context_);
    if (session_ == nullptr)
        throw ExchangeError(kMsgErrorCreatingSslSession);
    // OpenSSL takes a Winsock handle as an int too; handles fit in one.
    if (api.SSL_set_fd(session_, static_cast<int>(socket_)) != 1)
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
}

void TlsConnection::handshake(SocketHandle socket, const std::string& host)
{
    socket_ = socket;
    peerClosed_ = false;
    try {
        configureSession(host);
        const TlsApi& api = *api_;
        // The limit bounds the handshake as a whole: a peer that drips its records
        // cannot stretch it.
        const Deadline end = deadlineAfter(sendReceive_);
        for (;;) {
            throwIfAborted();
            const auto [result, savedErrno] = guardedTlsCall(api, [&] { return api.SSL_connect(session_); });
            if (result == 1) {
                sessionUsable_ = true;  // from now on closing sends the closure alert
                return;
            }
            const int error = api.SSL_get_error(session_, result);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                if (waitFor(error == SSL_ERROR_WANT_READ ? Readiness::Readable : Readiness::Writable, end) == WaitResult::TimedOut)
                    throwSocketError(kSocketErrorTimedOut);
                continue;
            }
            failHandshake(error, savedErrno);
        }
    } catch (...) {
        close();
        throw;
    }
}

void TlsConnection::failHandshake(int sslError, int savedErrno)
{
    const TlsApi& api = *api_;
    sessionUsable_ = false;
    savedErrno = takeSocketErrno(api, savedErrno);
    const std::string eofMessage = std::string(kMsgErrorConnectingSsl) + kCrLf + kMsgEofViolatesProtocol;
    const unsigned long queued = api.ERR_peek_error();
    if (queued == 0) {
        // Nothing from the TLS library: the socket said why, or the peer just left.
        if (sslError == SSL_ERROR_SYSCALL && savedErrno != 0)
            throwSocketErrorFromSystem(savedErrno);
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
        if (whileWriting && (isBrokenPipe(savedErrno) || savedErrno == 0 || sslError == SSL_ERROR_ZERO_RETURN))
            throw ExchangeError(kMsgConnectionClosedGracefully, {.sysErrno = savedErrno});
        if (savedErrno != 0)
            throwSocketErrorFromSystem(savedErrno);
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
    const Deadline deadline = deadlineAfter(limit);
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
        case SSL_ERROR_WANT_WRITE:
            if (waitFor(error == SSL_ERROR_WANT_READ ? Readiness::Readable : Readiness::Writable, deadline) == WaitResult::TimedOut)
                throw ExchangeError(kMsgReadTimedOut);
            continue;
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
    return waitFor(Readiness::Readable, deadlineAfter(limit)) == WaitResult::Ready;
}

void TlsConnection::write(const char* data, std::size_t size)
{
    if (session_ == nullptr)
        throw ExchangeError(kMsgConnectionClosedGracefully);
    const TlsApi& api = *api_;
    // One request per connection: its writes share one limit, from the first on.
    if (!sendEnd_)
        sendEnd_ = deadlineAfter(sendReceive_);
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
            if (waitFor(error == SSL_ERROR_WANT_READ ? Readiness::Readable : Readiness::Writable, sendEnd_) == WaitResult::TimedOut)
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
    if (socket_ != kNoSocket) {
        closeSocket(socket_);
        socket_ = kNoSocket;
    }
    sessionUsable_ = false;
}

}  // namespace korvanta
