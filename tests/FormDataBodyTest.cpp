// The multipart/form-data body: exact bytes for a fixed boundary, a length that
// always matches the bytes sent, and the clock-derived boundary.

#include "FormDataBody.h"

#include "TestKeys.h"
#include "WireConstants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

namespace korvanta {
namespace {

constexpr char kBoundary[] = "--------031524134507089";

std::string partHead(const std::string& name)
{
    return std::string("--") + kBoundary +
           "\r\n"
           "Content-Disposition: form-data; name=\"" +
           name +
           "\"\r\n"
           "Content-Type: text/plain\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\n"
           "\r\n";
}

FormDataBody tokenRequestBody(std::u16string_view apiKey, std::u16string_view secretKey)
{
    FormDataBody body{std::string(kBoundary)};
    body.AddFormField(kFieldGrantType, u"client_credentials");
    body.AddFormField(kFieldClientId, apiKey);
    body.AddFormField(kFieldClientSecret, secretKey);
    return body;
}

TEST(FormDataBody, ExactBytesOfTheTokenRequest)
{
    const FormDataBody body = tokenRequestBody(test::kApiKey, u"a=b c ");
    const std::string expected = partHead("grant_type") + "client_credentials\r\n" + partHead("client_id") +
                                 test::bytes::kApiKey + "\r\n" + partHead("client_secret") + "a=3Db c=20\r\n" + "--" +
                                 kBoundary + "--\r\n";
    EXPECT_EQ(std::string(body.bytes()), expected);
    EXPECT_EQ(body.size(), expected.size());
    EXPECT_EQ(body.contentType(), std::string("multipart/form-data; boundary=") + kBoundary);
}

TEST(FormDataBody, NoFieldsIsJustTheClosingLine)
{
    const FormDataBody body{std::string(kBoundary)};
    EXPECT_EQ(std::string(body.bytes()), std::string("--") + kBoundary + "--\r\n");
    EXPECT_EQ(body.size(), 29u);
}

struct LengthCase {
    const char* label;
    std::u16string apiKey;
    std::u16string secretKey;
    std::size_t expectedLength;  // 0: only check size() against bytes()
};

// Keys of 24 and 32 plain characters: 508 + 24 + 32 = 564 bytes, the length the
// endpoint sees for real keys. The other rows have no fixed figure; the length
// sent must still match the bytes sent.
TEST(FormDataBody, SizeAlwaysMatchesBytes)
{
    const LengthCase cases[] = {
        {"real key lengths", test::kApiKey, test::kSecretKey, 564},
        {"69-letter keys still plain", std::u16string(69, u'k'), std::u16string(1, u'k'), 508 + 69 + 1},
        {"each = grows by 2", u"a=b=c", u"x", 508 + 5 + 1 + 4},
        {"70 letters gain a soft break", std::u16string(70, u'k'), u"x", 508 + 70 + 3 + 1},
        {"line breaks", u"a\r\nb\nc\r", u"\n", 0},
        {"non latin-1 and latin-1", u"\u00e9\u4e2d\U0001F600", u"\u00ff\u0080 ", 0},
        {"long mixed value", std::u16string(300, u'.') + u"=\t \u00e9", u"k", 0},
        {"control bytes", std::u16string(u"\0\x01\x1f\x7f", 4), u"\t", 0},
    };
    for (const LengthCase& c : cases) {
        const FormDataBody body = tokenRequestBody(c.apiKey, c.secretKey);
        EXPECT_EQ(body.size(), body.bytes().size()) << c.label;
        if (c.expectedLength != 0) {
            EXPECT_EQ(body.size(), c.expectedLength) << c.label;
        }
    }
}

TEST(FormDataBody, BoundaryFromFixedTime)
{
    struct BoundaryCase {
        const char* label;
        std::tm time;
        int millisecond;
        const char* expected;
    };
    auto at = [](int year, int month, int day, int hour, int minute, int second) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        return t;
    };
    const BoundaryCase cases[] = {
        {"every field padded", at(2024, 3, 5, 7, 8, 9), 4, "--------030524070809004"},
        {"two-digit fields", at(2023, 12, 31, 23, 59, 58), 999, "--------123123235958999"},
        {"year 2000 gives 00", at(2000, 1, 1, 0, 0, 0), 0, "--------010100000000000"},
        {"24-hour clock", at(2019, 10, 15, 13, 45, 30), 120, "--------101519134530120"},
    };
    for (const BoundaryCase& c : cases) {
        const std::string boundary = FormDataBody::boundaryFor(c.time, c.millisecond);
        EXPECT_EQ(boundary, c.expected) << c.label;
        EXPECT_EQ(boundary.size(), 23u) << c.label;
    }
}

// The clock boundary uses local time, not UTC. A zone eight hours east of UTC
// (a POSIX TZ rule, so no zone database is needed) moves the instant
// 2023-11-14 22:13:20.042 UTC to the next day.
// Sets TZ, or unsets it for nullptr, and makes the C library read it again.
void setTimeZone(const char* value)
{
#ifdef _WIN32
    _putenv_s("TZ", value != nullptr ? value : "");
    _tzset();
#else
    if (value != nullptr)
        setenv("TZ", value, 1);
    else
        unsetenv("TZ");
    tzset();
#endif
}

TEST(FormDataBody, BoundaryFromClockUsesLocalTime)
{
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    setTimeZone("KVT-8");
    using namespace std::chrono;
    const system_clock::time_point instant = system_clock::from_time_t(1700000000) + milliseconds(42);
    const std::string boundary = FormDataBody::boundaryFromClock(instant);
    [[maybe_unused]] const std::string beforeEpoch = FormDataBody::boundaryFromClock(system_clock::from_time_t(0) - milliseconds(1));
    setTimeZone(previous ? saved.c_str() : nullptr);
    EXPECT_EQ(boundary, "--------111523061320042");
#ifndef _WIN32
    // One millisecond before the epoch: 07:59:59.999 local, not a negative millisecond.
    // (Windows' C library has no local time before 1970, nor does its clock go there.)
    EXPECT_EQ(beforeEpoch, "--------010170075959999");
#endif
}

TEST(FormDataBody, DefaultBodyTakesItsBoundaryFromTheClock)
{
    const FormDataBody body;
    EXPECT_TRUE(std::regex_match(body.boundary(), std::regex("-{8}[0-9]{15}"))) << body.boundary();
    EXPECT_EQ(body.contentType(), "multipart/form-data; boundary=" + body.boundary());
}

}  // namespace
}  // namespace korvanta
