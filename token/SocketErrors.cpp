// Socket errors as the user sees them: the numbers (Windows Sockets', on every
// platform) get their texts from Messages.h here. How a platform's own failures become
// those numbers is in platform/*/SocketErrors*.cpp.

#include "SocketErrors.h"

#include "ExchangeError.h"
#include "Messages.h"
#include "WireConstants.h"

#include <cstring>

namespace korvanta {

std::string socketErrorText(int number)
{
    for (const auto& entry : kSocketErrorTexts) {
        if (entry.number == number)
            return entry.text;
    }
    return {};
}

std::string socketErrorMessage(int number)
{
    std::string text = socketErrorText(number);
    // Numbers below the Windows range are errno values without an equivalent; the
    // system's text tells more than an empty line would.
    if (text.empty() && number > 0 && number < 10000)
        text = std::strerror(number);
    return kMsgSocketErrorLead + std::to_string(number) + kCrLf + text;
}

void throwSocketErrorFromSystem(int err)
{
    const int number = socketErrorNumberFromSystem(err);
    throw ExchangeError(socketErrorMessage(number), {.socketError = number, .sysErrno = err});
}

}  // namespace korvanta
