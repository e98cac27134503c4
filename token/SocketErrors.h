#pragma once
// The one place where POSIX and resolver errors become the socket error numbers the
// user sees ("Socket Error # %d\r\n%s"), with the texts of Messages.h. The numbers
// are those of Windows Sockets, so messages read the same on every platform.

#include <string>

namespace korvanta {

inline constexpr int kSocketErrorHostNotFound = 11001;
inline constexpr int kSocketErrorInterrupted = 10004;  // also an exchange ended by abort()
inline constexpr int kSocketErrorTimedOut = 10060;
inline constexpr int kSocketErrorRefused = 10061;
inline constexpr int kSocketErrorReset = 10054;

// Socket error number for an errno value; errno itself when there is no equivalent.
int socketErrorNumberFromErrno(int err);
// Socket error number for a getaddrinfo() result (EAI_*); `err` is errno for EAI_SYSTEM.
int socketErrorNumberFromResolver(int gaiResult, int err);
// The text for a number (Messages.h); empty when the number has none.
std::string socketErrorText(int number);
// "Socket Error # <number>\r\n<text>".
std::string socketErrorMessage(int number);

// Throws ExchangeError with socketErrorMessage(socketErrorNumberFromErrno(err)).
[[noreturn]] void throwSocketErrorFromErrno(int err);

}  // namespace korvanta
