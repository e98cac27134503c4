#pragma once
// Inside a TokenRequest, for the tests and benchmarks that check what one click sent
// and received; the window sees only TokenRequest.h.

#include "TokenRequest.h"

namespace korvanta {

class FormDataBody;
class ResponseBuffer;

struct TokenRequestParts {
    // The response buffer the reply's body is read into.
    static const ResponseBuffer& response(const TokenRequest& request);
    // The form-data body the request sends.
    static const FormDataBody& body(const TokenRequest& request);
};

}  // namespace korvanta
