#pragma once
// The one place where the platform's socket and resolver errors become the socket error
// numbers the user sees ("Socket Error # %d\r\n%s"), with the texts of Messages.h. The
// numbers are those of Windows Sockets, so messages read the same on every platform.

#include <string>

namespace korvanta {

inline constexpr int kSocketErrorHostNotFound = 11001;
inline constexpr int kSocketErrorInterrupted = 10004;  // also an exchange ended by abort()
inline constexpr int kSocketErrorTimedOut = 10060;
inline constexpr int kSocketErrorRefused = 10061;
inline constexpr int kSocketErrorReset = 10054;

// The platform's code for an interrupted call (EINTR, WSAEINTR): what an aborted
// exchange records as its system error.
extern const int kSystemErrorInterrupted;
// Socket error number for the platform's socket error (Sockets.h lastSocketError()):
// on POSIX errno, mapped by name where it has an equivalent, else errno itself; on
// Windows Winsock's own number.
int socketErrorNumberFromSystem(int err);
// Socket error number for a getaddrinfo() result; `err` is the socket error the lookup
// left (errno for EAI_SYSTEM).
int socketErrorNumberFromResolver(int gaiResult, int err);
// The system error kept beside a failed lookup's number (errno for EAI_SYSTEM, else 0).
int systemErrorOfResolver(int gaiResult, int err);
// The text for a number (Messages.h); empty when the number has none.
std::string socketErrorText(int number);
// "Socket Error # <number>\r\n<text>".
std::string socketErrorMessage(int number);

// Throws ExchangeError with socketErrorMessage(socketErrorNumberFromSystem(err)).
[[noreturn]] void throwSocketErrorFromSystem(int err);

}  // namespace korvanta
