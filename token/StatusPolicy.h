#pragma once
// What a reply's status means for the exchange: the status table and the 401/407
// challenges, as a pure function of the head. The reader carries the action out.

#include "ReplyHead.h"

namespace korvanta {

enum class ReplyAction {
    SucceedWithoutBody,     // 101, 204: no body is read
    SucceedWithBody,        // 2xx; 401/407 whose first known challenge is NTLM or Negotiate
    FailWithoutBody,        // 304, and a 3xx with "Content-Length: 0"
    FailAfterDrain,         // other 3xx: a body that has begun, or begins soon, is dropped
    FailAfterDroppingBody,  // every other status, -1 included: the body is read and dropped
    FailUnsupportedDigest,  // 401/407 whose first known challenge is Digest with another algorithm
};

// What head.statusCode means, with the head's challenges and Content-Length. Every
// failure action but FailUnsupportedDigest reports the status line.
ReplyAction statusAction(const ReplyHead& head);

}  // namespace korvanta
