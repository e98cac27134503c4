#pragma once
// The one failure type of the exchange. what() is the exact text the user sees;
// the codes beside it are kept for tests and never shown on their own.

#include <stdexcept>
#include <string>

namespace korvanta {

class ExchangeError : public std::runtime_error {
public:
    struct Cause {
        int socketError = 0;         // socket error number shown in the text, 0 if none
        unsigned long tlsError = 0;  // TLS library error code, 0 if none
        int sysErrno = 0;            // errno (Winsock's error on Windows) at the failure, 0 if none
    };

    explicit ExchangeError(const std::string& message) : std::runtime_error(message) { }
    ExchangeError(const std::string& message, Cause cause) : std::runtime_error(message), cause_(cause) { }

    const Cause& cause() const noexcept { return cause_; }

private:
    Cause cause_;
};

}  // namespace korvanta
