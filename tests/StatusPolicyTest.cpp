// The status policy alone: a status and its head in, an action out. No bytes are
// read, so each row is one rule of the status table or of the challenges.

#include "StatusPolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace korvanta {
namespace {

using A = ReplyAction;
using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(StatusPolicy, EachStatusAndChallengeGivesItsAction)
{
    const struct {
        const char* label;
        int status;
        Headers headers;
        ReplyAction action;
    } cases[] = {
        {"101 reads no body", 101, {}, A::SucceedWithoutBody},
        {"204 reads no body", 204, {{"Content-Length", "10"}}, A::SucceedWithoutBody},
        {"200 reads its body", 200, {}, A::SucceedWithBody},
        {"299 is a success", 299, {}, A::SucceedWithBody},
        {"100 reaching the policy is no success", 100, {}, A::FailAfterDroppingBody},
        {"199 likewise", 199, {}, A::FailAfterDroppingBody},
        {"300 drains", 300, {}, A::FailAfterDrain},
        {"302 with Location drains", 302, {{"Location", "/x"}}, A::FailAfterDrain},
        {"399 drains", 399, {{"Content-Length", "4"}}, A::FailAfterDrain},
        {"3xx with Content-Length 0 drains nothing", 307, {{"content-length", " 0 "}}, A::FailWithoutBody},
        {"3xx with an unreadable Content-Length drains", 301, {{"Content-Length", "0x"}}, A::FailAfterDrain},
        {"304 reads no body", 304, {{"Content-Length", "5"}}, A::FailWithoutBody},
        {"400 drops its body", 400, {}, A::FailAfterDroppingBody},
        {"500 drops its body", 500, {}, A::FailAfterDroppingBody},
        {"-1 (no code) drops its body", -1, {}, A::FailAfterDroppingBody},
        {"600 drops its body", 600, {}, A::FailAfterDroppingBody},
        {"401 without a challenge", 401, {}, A::FailAfterDroppingBody},
        {"401 Basic", 401, {{"WWW-Authenticate", "Basic realm=\"x\""}}, A::FailAfterDroppingBody},
        {"401 Negotiate", 401, {{"WWW-Authenticate", "Negotiate"}}, A::SucceedWithBody},
        {"401 ntlm in any case", 401, {{"www-authenticate", "ntlm abc"}}, A::SucceedWithBody},
        {"401 unknown schemes skipped",
         401,
         {{"WWW-Authenticate", "Bearer realm=x"}, {"WWW-Authenticate", "Negotiate"}},
         A::SucceedWithBody},
        {"401 first known scheme decides",
         401,
         {{"WWW-Authenticate", "Basic"}, {"WWW-Authenticate", "Negotiate"}},
         A::FailAfterDroppingBody},
        {"401 Digest without algorithm", 401, {{"WWW-Authenticate", "Digest realm=\"r\""}}, A::FailAfterDroppingBody},
        {"401 Digest MD5", 401, {{"WWW-Authenticate", "Digest algorithm=MD5"}}, A::FailAfterDroppingBody},
        {"401 Digest quoted md5-sess",
         401,
         {{"WWW-Authenticate", "Digest algorithm=\"md5-sess\""}},
         A::FailAfterDroppingBody},
        {"401 Digest SHA-256",
         401,
         {{"WWW-Authenticate", "Digest realm=\"a, algorithm=MD5\", algorithm=SHA-256"}},
         A::FailUnsupportedDigest},
        {"401 ignores Proxy-Authenticate", 401, {{"Proxy-Authenticate", "Negotiate"}}, A::FailAfterDroppingBody},
        {"407 Proxy-Authenticate Negotiate", 407, {{"Proxy-Authenticate", "Negotiate"}}, A::SucceedWithBody},
        {"407 ignores WWW-Authenticate", 407, {{"WWW-Authenticate", "NTLM"}}, A::FailAfterDroppingBody},
        {"407 Digest SHA-512-256",
         407,
         {{"Proxy-Authenticate", "Digest algorithm=\"SHA-512-256\""}},
         A::FailUnsupportedDigest},
        {"403 with a Negotiate challenge is still a failure",
         403,
         {{"WWW-Authenticate", "Negotiate"}},
         A::FailAfterDroppingBody},
    };
    for (const auto& c : cases) {
        ReplyHead head;
        head.statusCode = c.status;
        head.headers = c.headers;
        EXPECT_EQ(statusAction(head), c.action) << c.label;
    }
}

}  // namespace
}  // namespace korvanta
