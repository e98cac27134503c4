#pragma once
// What one POST left behind, success or failure, and the check a table of replies makes
// of it, the same over a connection held in memory and over real TLS.

#include "ExchangeError.h"

#include <gtest/gtest.h>

#include <string>

namespace korvanta::test {

struct PostOutcome {
    bool failed = false;
    std::string message;  // the failure's text
    ExchangeError::Cause cause;
    std::string body;  // the response buffer afterwards
};

// A row's expectation: when it `fails`, `expected` is the exact message and nothing of
// the reply reached the buffer; otherwise `expected` is the body.
inline void expectOutcome(const PostOutcome& outcome, bool fails, const std::string& expected)
{
    EXPECT_EQ(outcome.failed, fails) << outcome.message;
    if (fails) {
        EXPECT_EQ(outcome.message, expected);
        EXPECT_EQ(outcome.body, "") << "a failure's body never reaches the buffer";
    } else {
        EXPECT_EQ(outcome.body, expected);
    }
}

}  // namespace korvanta::test
