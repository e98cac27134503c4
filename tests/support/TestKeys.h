#pragma once
// The API key and secret key the tests and benchmarks send. They have the lengths of
// real keys (24 and 32) and only letters and digits, so quoted-printable leaves them
// as they are: a test finds them verbatim in the request bytes, and the body of a
// token request holding them is 564 bytes long.

namespace korvanta::test {

// As the exchange takes them: UTF-16, like the window's fields.
inline constexpr char16_t kApiKey[] = u"AbCdEfGhIjKlMnOpQrStUvWx";
inline constexpr char16_t kSecretKey[] = u"0123456789abcdefghijABCDEFGHIJkl";

// The same keys as bytes: what a test types with QString::fromLatin1 and what the
// request carries.
namespace bytes {
inline constexpr char kApiKey[] = "AbCdEfGhIjKlMnOpQrStUvWx";
inline constexpr char kSecretKey[] = "0123456789abcdefghijABCDEFGHIJkl";
}  // namespace bytes

namespace detail {
constexpr bool sameKey(const char* bytes, const char16_t* units)
{
    for (; *bytes != '\0' || *units != u'\0'; ++bytes, ++units) {
        if (static_cast<char16_t>(*bytes) != *units)
            return false;
    }
    return true;
}
}  // namespace detail

static_assert(sizeof bytes::kApiKey == 24 + 1 && sizeof bytes::kSecretKey == 32 + 1, "the lengths of real keys");
static_assert(detail::sameKey(bytes::kApiKey, kApiKey) && detail::sameKey(bytes::kSecretKey, kSecretKey),
              "both spellings hold the same keys");

}  // namespace korvanta::test
