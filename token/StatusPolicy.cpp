// The status table and the 401/407 challenge rules: a head in, an action out. The
// reader (ReplyReader.cpp) carries the action out; nothing here reads bytes.

#include "StatusPolicy.h"

namespace korvanta {

using namespace header;

namespace {

enum class Challenge { StatusFailure, UnsupportedDigest, Accepted };

Challenge judgeChallenges(const std::vector<std::string>& challenges)
{
    for (const std::string& line : challenges) {
        const std::string_view text = trimBlanks(line);
        std::size_t end = 0;
        while (end < text.size() && !isBlank(text[end]) && text[end] != ',')
            ++end;
        const std::string_view scheme = text.substr(0, end);
        if (equalsNoCase(scheme, "Basic"))
            return Challenge::StatusFailure;
        if (equalsNoCase(scheme, "NTLM") || equalsNoCase(scheme, "Negotiate"))
            return Challenge::Accepted;
        if (equalsNoCase(scheme, "Digest")) {
            const auto algorithm = findParameter(text.substr(end), "algorithm");
            if (!algorithm)
                return Challenge::StatusFailure;
            const std::string_view name = trimBlanks(*algorithm);
            if (equalsNoCase(name, "MD5") || equalsNoCase(name, "MD5-sess"))
                return Challenge::StatusFailure;
            return Challenge::UnsupportedDigest;
        }
    }
    return Challenge::StatusFailure;
}

}  // namespace

ReplyAction statusAction(const ReplyHead& head)
{
    const int status = head.statusCode;
    if (status == 101 || status == 204)
        return ReplyAction::SucceedWithoutBody;
    if (status >= 200 && status <= 299)
        return ReplyAction::SucceedWithBody;
    if (status == 304)
        return ReplyAction::FailWithoutBody;
    if (status >= 300 && status <= 399) {
        const auto length = head.contentLength();
        return length && *length == 0 ? ReplyAction::FailWithoutBody : ReplyAction::FailAfterDrain;
    }
    if (status == 401 || status == 407) {
        switch (judgeChallenges(head.values(status == 401 ? "WWW-Authenticate" : "Proxy-Authenticate"))) {
        case Challenge::Accepted:
            return ReplyAction::SucceedWithBody;
        case Challenge::UnsupportedDigest:
            return ReplyAction::FailUnsupportedDigest;
        case Challenge::StatusFailure:
            break;
        }
    }
    return ReplyAction::FailAfterDroppingBody;
}

}  // namespace korvanta
